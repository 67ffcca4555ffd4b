/*
 * Exposes the state of a load to script by name, each property through a getter alone; the values
 * are filled in by Loader, which also dispatches the load's events on this object.
 */
#include "platform/display/LoaderInfo.h"

#include "platform/display/DisplayObject.h"

namespace flash::display {

ClassInfo& LoaderInfo::classInfo() {
  static ClassInfo ci = ClassBuilder<LoaderInfo>("flash.display::LoaderInfo", &events::EventDispatcher::classInfo())
                            .prop("bytesLoaded", &LoaderInfo::bytesLoaded)
                            .prop("bytesTotal", &LoaderInfo::bytesTotal)
                            .prop("url", &LoaderInfo::url)
                            .prop("frameRate", &LoaderInfo::frameRate)
                            .prop("width", &LoaderInfo::width)
                            .prop("height", &LoaderInfo::height)
                            .prop("uncaughtErrorEvents", &LoaderInfo::uncaughtErrorEvents)
                            .prop("content", &LoaderInfo::content)
                            .build();
  return ci;
}

// The UncaughtErrorEvents object is made here, one per LoaderInfo, so uncaughtErrorEvents can be
// listened to before anything loads.
LoaderInfo::LoaderInfo() : uncaught_(std::make_shared<events::UncaughtErrorEvents>()) {}

}  // namespace flash::display
