/*
 * Holds what scripts see of the application in one shared object: its descriptor, the idle mode
 * and a requested exit. exit() only records a code, and whoever runs the application has to look
 * at exitRequested() and act on it.
 */
#include "platform/system/NativeApplication.h"

#include "platform/system/ApplicationDescriptor.h"

namespace flash::desktop {

ClassInfo& NativeApplication::classInfo() {
  static ClassInfo ci =
      ClassBuilder<NativeApplication>("flash.desktop::NativeApplication", &events::EventDispatcher::classInfo())
          .method("exit", &NativeApplication::exit)
          .prop("systemIdleMode", &NativeApplication::systemIdleMode, &NativeApplication::setSystemIdleMode)
          .prop("applicationDescriptor", &NativeApplication::applicationDescriptor)
          .prop("applicationID", &NativeApplication::applicationID)
          .build();
  return ci;
}

std::shared_ptr<NativeApplication> NativeApplication::nativeApplication() {
  static std::shared_ptr<NativeApplication> app = std::make_shared<NativeApplication>();
  return app;
}

NativeApplication::NativeApplication() : descriptor_(builtInApplicationDescriptor()) {}

std::string NativeApplication::applicationID() const { return descriptorElement(descriptor_, "id"); }

void NativeApplication::exit(int errorCode) {
  // The first request wins: exit(1) followed by exit(0) leaves 1.
  if (!exitCode_) exitCode_ = errorCode;
}

void NativeApplication::reset() {
  removeAllListeners();
  // A code left here would end the next run and, as the first one wins, hide its own.
  exitCode_.reset();
  idleMode_ = "normal";
}

}  // namespace flash::desktop
