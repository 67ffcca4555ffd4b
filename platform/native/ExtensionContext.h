#pragma once
// The bridge to native extensions: a context made on an extension id, whose
// native functions are called by name with script values and answer with a
// value at once. What the native half reports later arrives as
// StatusEvent.STATUS (a code and a level) on the context, delivered on the
// script thread on a later turn of the loop, never inside a call.
//
// On this desktop the native halves are the stand-ins of NativeExtensions;
// every call and every delivered event goes to its log.

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace native {
class NativeExtension;
}

namespace flash::external {

class ExtensionContext : public events::EventDispatcher {
  FLASH_CLASS()
 public:
  // A context on the extension `extensionID`; null when there is no such
  // extension (an absent one). An empty id throws ArgumentError.
  static std::shared_ptr<ExtensionContext> createExtensionContext(const std::string& extensionID,
                                                                  const std::string& contextType = "");

  ExtensionContext(std::string extensionID, std::string contextType,
                   std::shared_ptr<native::NativeExtension> nativeHalf);
  ~ExtensionContext() override;

  const std::string& extensionID() const { return extensionID_; }
  const std::string& contextType() const { return contextType_; }

  // Calls the native function `functionName`. Throws ArgumentError (#3500)
  // for a function the extension does not have and IllegalOperationError
  // after dispose(); the native half's own errors reach the caller too.
  Value call(const std::string& functionName, const ValueList& args = {});
  // Ends the context: later calls throw, pending events are dropped.
  void dispose();
  bool disposed() const { return disposed_; }

  // For the native half, from a timer of its own (NativeExtension::send),
  // never from inside a call: logs StatusEvent(code, level) and dispatches
  // it now; nothing once the context is disposed.
  void deliverStatusEvent(const std::string& code, const std::string& level);

 private:
  std::string extensionID_;
  std::string contextType_;
  std::shared_ptr<native::NativeExtension> nativeHalf_;
  bool disposed_ = false;
};

}  // namespace flash::external
