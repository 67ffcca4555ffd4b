/*
 * Joins script code to the native half of an extension. createExtensionContext() looks the half up
 * by id, call() passes it a function name and values and returns its answer, and
 * deliverStatusEvent() carries reports the other way, to the listeners on the context. These steps
 * are recorded through NativeExtensions. dispose() sets a flag that both directions test first.
 */
#include "platform/native/ExtensionContext.h"

#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/NativeExtension.h"
#include "platform/native/NativeExtensions.h"

namespace flash::external {

ClassInfo& ExtensionContext::classInfo() {
  // Built once, on first use. The script's "call" is a raw method because its argument count
  // varies: call("vibrate", 1) becomes the name "vibrate" and the list {1}.
  static ClassInfo ci =
      ClassBuilder<ExtensionContext>("flash.external::ExtensionContext", &events::EventDispatcher::classInfo())
          .prop("extensionID", &ExtensionContext::extensionID)
          .rawMethod("call",
                     [](ExtensionContext& self, const ValueList& args) {
                       if (args.empty()) throw ArgumentError("Error #1063: Argument count mismatch.", 1063);
                       return self.call(args[0].toString(), ValueList(args.begin() + 1, args.end()));
                     })
          .method("dispose", &ExtensionContext::dispose)
          .build();
  return ci;
}

std::shared_ptr<ExtensionContext> ExtensionContext::createExtensionContext(const std::string& extensionID,
                                                                           const std::string& contextType) {
  if (extensionID.empty()) throw ArgumentError("Error #2004: One of the parameters is invalid.", 2004);
  auto half = native::NativeExtensions::find(extensionID);
  std::shared_ptr<ExtensionContext> context;
  if (half) context = std::make_shared<ExtensionContext>(extensionID, contextType, half);
  // The log shows only whether a context was made: the class name, or null when the id has no
  // native half.
  const nlohmann::json result = context ? nlohmann::json("ExtensionContext") : nlohmann::json(nullptr);
  native::NativeExtensions::record(extensionID, "call", "createExtensionContext",
                                   {Value(extensionID), Value(contextType)}, &result);
  return context;
}

ExtensionContext::ExtensionContext(std::string extensionID, std::string contextType,
                                   std::shared_ptr<native::NativeExtension> nativeHalf)
    : extensionID_(std::move(extensionID)), contextType_(std::move(contextType)), nativeHalf_(std::move(nativeHalf)) {}

ExtensionContext::~ExtensionContext() = default;

Value ExtensionContext::call(const std::string& functionName, const ValueList& args) {
  if (disposed_ || !nativeHalf_) {
    const std::string error = "the extension context has been disposed";
    native::NativeExtensions::record(extensionID_, "call", functionName, args, nullptr, &error);
    throw IllegalOperationError("Error #3501: The extension context has been disposed.", 3501);
  }
  // Secrets are logged by their length only.
  ValueList logged = args;
  // Only the copy is masked; the native half still gets the real values. "abcde" is logged as
  // "<secret, 5 characters>", and a null stays visible as null.
  for (size_t i = 0; i < logged.size(); ++i)
    if (nativeHalf_->isSecret(functionName, i) && !logged[i].isNullish())
      logged[i] = Value("<secret, " + std::to_string(logged[i].toString().size()) + " characters>");
  try {
    Value result = nativeHalf_->call(*this, functionName, args);
    const nlohmann::json answer = json::toJson(result);
    native::NativeExtensions::record(extensionID_, "call", functionName, logged, &answer);
    return result;
  } catch (const std::exception& e) {
    const std::string error = e.what();
    native::NativeExtensions::record(extensionID_, "call", functionName, logged, nullptr, &error);
    // Rethrown as it is, so the caller sees the native half's own error type after the failure has
    // been logged.
    throw;
  }
}

// A second call does nothing. The context gives up only its own share of the native half, which
// lives on while others hold it.
void ExtensionContext::dispose() {
  if (disposed_) return;
  disposed_ = true;
  nativeHalf_.reset();
}

void ExtensionContext::deliverStatusEvent(const std::string& code, const std::string& level) {
  if (disposed_) return;
  // Recorded before dispatching, so the log shows the event ahead of any calls its listeners make.
  native::NativeExtensions::record(extensionID_, "event", code, {Value(level)});
  dispatchEvent(std::make_shared<events::StatusEvent>(events::StatusEvent::STATUS, false, false, code, level));
}

}  // namespace flash::external
