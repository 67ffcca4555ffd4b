/*
 * Wraps the CoreMobile context as a single object that create() must make before mobile() can
 * return it. Calls go straight to the native side; replies come back as status events whose level
 * is JSON, decoded in onStatus(). A dialog call returns a dispatcher at once and files it under
 * the native dialog id, so that the later dismissal can find it. A resume from a notification is
 * dispatched as an event on the object itself.
 */
#include "platform/native/CoreMobile.h"

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/CMLocalNotificationEvent.h"
#include "platform/native/ExtensionContext.h"
#include "platform/utils/Scheduler.h"

namespace native::coremobile {

using flash::Value;
using flash::external::ExtensionContext;

namespace {

// Never destroyed: adapters that outlive it at exit still reach it.
std::shared_ptr<CoreMobile>& current() {
  static auto* instance = new std::shared_ptr<CoreMobile>;
  return *instance;
}

// Absent text is passed on as null, which keeps it distinct from an empty string.
Value text(const std::optional<std::string>& s) { return s ? Value(*s) : Value::null(); }

}  // namespace

flash::ClassInfo& CoreMobile::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<CoreMobile>("native.coremobile::CoreMobile", &flash::events::EventDispatcher::classInfo())
          .method("registerForNotifications", &CoreMobile::registerForNotifications)
          .method("vibrate", &CoreMobile::vibrate)
          .method("cancelAllLocalNotifications", &CoreMobile::cancelAllLocalNotifications)
          .build();
  return ci;
}

void CoreMobile::create() {
  if (current()) throw flash::IllegalOperationError("CoreMobile has been created already.", 0);
  auto context = ExtensionContext::createExtensionContext(EXTENSION_ID);
  // Thrown before current() is assigned, so a failed create() leaves nothing behind and may be
  // tried again.
  if (!context) throw flash::ReferenceError("Error #1065: Variable CoreMobile is not defined.", 1065);
  current() = std::make_shared<CoreMobile>(context);
}

std::shared_ptr<CoreMobile> CoreMobile::mobile() {
  if (!current()) throw flash::IllegalOperationError("CoreMobile has not been created: call CoreMobile.create().", 0);
  return current();
}

// Despite the name, the result is in milliseconds on the getTimer() clock: with the timer at 2000,
// 1.5 seconds ahead gives 2000 + 1500 = 3500.
double CoreMobile::futureTimeSeconds(double seconds) { return flash::utils::getTimer() + seconds * 1000; }

void CoreMobile::reset() { current().reset(); }

CoreMobile::CoreMobile(std::shared_ptr<ExtensionContext> context) : context_(std::move(context)) {
  context_->addEventListener(flash::events::StatusEvent::STATUS, flash::events::Listener(this, &CoreMobile::onStatus));
}

CoreMobile::~CoreMobile() {
  // Unsubscribing comes first, since the listener points at this object and the context is about
  // to be disposed of.
  context_->removeEventListener(flash::events::StatusEvent::STATUS,
                                flash::events::Listener(this, &CoreMobile::onStatus));
  context_->dispose();
}

void CoreMobile::registerForNotifications() { context_->call("registerForNotifications"); }

void CoreMobile::setNotificationBadgeNumber(int n) { context_->call("setNotificationBadgeNumber", {Value(n)}); }

void CoreMobile::vibrate(double amount) { context_->call("vibrate", {Value(amount)}); }

std::shared_ptr<CMDialogDispatcher> CoreMobile::showModalYesNoDialog(const std::string& title,
                                                                     const std::string& message,
                                                                     const std::string& yes, const std::string& no) {
  return dialog(context_->call("showModalYesNoDialog", {Value(title), Value(message), Value(yes), Value(no)}));
}

std::shared_ptr<CMDialogDispatcher> CoreMobile::showModalConfirmationDialog(const std::string& title,
                                                                            const std::string& message,
                                                                            const std::string& yes) {
  return dialog(context_->call("showModalConfirmationDialog", {Value(title), Value(message), Value(yes)}));
}

std::shared_ptr<CMDialogDispatcher> CoreMobile::dialog(const Value& id) {
  // The map shares ownership with the caller, so listeners still run if the caller drops the
  // returned pointer. They must be added before the dismissal arrives, as dismiss() calls only
  // those present at that moment.
  auto dispatcher = std::make_shared<CMDialogDispatcher>();
  // A device without dialogs gives no number: the dispatcher never fires.
  if (id.isNumber()) dialogs_[id.toInt()] = dispatcher;
  return dispatcher;
}

void CoreMobile::scheduleLocalNotification(int id, double time, const std::string& title, const std::string& message,
                                           const std::optional<std::string>& alertLabel, const Value& extraData,
                                           uint32_t badge, const std::optional<std::string>& s1,
                                           const std::optional<std::string>& s2,
                                           const std::optional<std::string>& s3) {
  // The badge goes as a double because an unsigned value such as 4000000000 does not fit in an
  // int. The order of the arguments is the contract with the native function.
  context_->call("scheduleLocalNotification", {Value(id), Value(time), Value(title), Value(message), text(alertLabel),
                                               extraData, Value(static_cast<double>(badge)), text(s1), text(s2),
                                               text(s3)});
}

void CoreMobile::cancelLocalNotification(int id) { context_->call("cancelLocalNotification", {Value(id)}); }

void CoreMobile::cancelAllLocalNotifications() { context_->call("cancelAllLocalNotifications"); }

void CoreMobile::onStatus(flash::events::Event& e) {
  auto& status = static_cast<flash::events::StatusEvent&>(e);
  // The level carries a JSON object: {"id", "label"} or {"id", "extra"}; the
  // extra data may itself be as deep as JSON is read, one level inside.
  const auto read = flash::json::read(status.level, nullptr, {flash::json::kMaxDepth + 1});
  // A level that is not valid JSON, or is JSON but not an object, is ignored without an error.
  if (!read || !read->is_object()) return;
  const nlohmann::json& data = *read;
  // A listener may call reset() and release the shared instance; this reference keeps the object
  // alive until the method returns.
  auto keep = sharedAs<CoreMobile>();
  if (status.code == DIALOG_DISMISSED) {
    // Presence is tested before indexing because a const JSON object may not be indexed by a
    // missing key, and the type before get() because a mismatch throws.
    if (!data.contains("id") || !data["id"].is_number() || !data.contains("label") || !data["label"].is_string())
      return;
    auto it = dialogs_.find(data["id"].get<int>());
    // No entry means the id is unknown or its dialog was already dismissed, so a repeated event
    // does nothing.
    if (it == dialogs_.end()) return;
    // Copied out because erase() destroys the map's own pointer. The entry goes before the
    // listeners run, so one that opens a new dialog can change the map freely. For
    // {"id":7,"label":"Yes"}, entry 7 is removed and its listeners then receive "Yes".
    auto dispatcher = it->second;
    dialogs_.erase(it);
    dispatcher->dismiss(data["label"].get<std::string>());
  } else if (status.code == CMLocalNotificationEvent::RESUMED_FROM_LOCAL_NOTIFICATION) {
    // Listeners get null when the notification had no extra data, rather than undefined.
    const Value extra = data.contains("extra") ? flash::json::fromJson(data["extra"]) : Value::null();
    dispatchEvent(std::make_shared<CMLocalNotificationEvent>(CMLocalNotificationEvent::RESUMED_FROM_LOCAL_NOTIFICATION,
                                                             extra));
  }
}

}  // namespace native::coremobile
