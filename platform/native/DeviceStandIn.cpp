/*
 * Plays the phone behind the extension: call() checks the function name and, when scripted, shows
 * a dialog, changes the badge or starts a timer for a notification. It answers at once; later
 * reports leave through the context saved by the latest scripted call, held weakly so that a
 * context already gone gets none. Open dialogs and pending notifications are kept in maps by
 * number.
 */
#include "platform/native/DeviceStandIn.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/Json.h"
#include "platform/native/CMLocalNotificationEvent.h"
#include "platform/native/CoreMobile.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/NativeDialog.h"
#include "platform/utils/Scheduler.h"

namespace native::coremobile {

using flash::Value;

namespace {
// A missing, null or undefined argument reads as empty text, so a short argument list is never
// read past its end.
std::string arg(const flash::ValueList& args, size_t i) {
  return i < args.size() && !args[i].isNullish() ? args[i].toString() : std::string();
}
std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }
}  // namespace

DeviceStandIn::DeviceStandIn(std::string id, NativeExtensions::Settings settings)
    : NativeExtension(std::move(id), settings) {}

DeviceStandIn::~DeviceStandIn() { takeDown(); }

void DeviceStandIn::takeDown() {
  for (auto& [n, dialog] : dialogs_) dialog->hide();
  dialogs_.clear();
}

Value DeviceStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                          const flash::ValueList& args) {
  static const char* const known[] = {"registerForNotifications", "setNotificationBadgeNumber", "vibrate",
                                      "showModalYesNoDialog",     "showModalConfirmationDialog", "scheduleLocalNotification",
                                      "cancelLocalNotification",  "cancelAllLocalNotifications"};
  // The name is checked before the mode, so an unknown function is reported in unsupported mode
  // too.
  if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return name == k; }) == std::end(known))
    noSuchFunction(name);
  if (!scripted()) return Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();

  if (name == "showModalYesNoDialog") return showDialog(args, true);
  if (name == "showModalConfirmationDialog") return showDialog(args, false);
  if (name == "setNotificationBadgeNumber") {
    badge_ = args.empty() ? 0 : args[0].toInt();
    return Value();
  }
  if (name == "scheduleLocalNotification") {
    const int id = args.empty() ? 0 : args[0].toInt();
    const double due = args.size() > 1 ? args[1].toNumber() : 0;
    const Value extra = args.size() > 5 ? args[5] : Value::null();
    const int badge = args.size() > 6 ? args[6].toInt() : 0;
    // One notification an id: a new one replaces it.
    if (auto it = notifications_.find(id); it != notifications_.end()) cancel(it->second);
    // The extra data is turned into text now, so later changes to the script's object do not reach
    // the event.
    const std::string level = dump({{"id", id}, {"extra", flash::json::toJson(extra)}});
    // Due at 5000 with the clock at 3000 waits 2000 ms; a time already past waits 0.
    const double delay = std::max(0.0, due - flash::utils::getTimer());
    notifications_[id] = after(delay, [this, id, level, badge] {
      // Erased before the events go out: a listener may schedule the same id again, and erasing
      // afterwards would drop that new entry.
      notifications_.erase(id);
      badge_ += badge;
      auto c = context_.lock();
      if (!c) return;
      c->deliverStatusEvent(NOTIFICATION_DUE, level);
      if (settings().resume) c->deliverStatusEvent(CMLocalNotificationEvent::RESUMED_FROM_LOCAL_NOTIFICATION, level);
    });
    return Value();
  }
  if (name == "cancelLocalNotification") {
    const int id = args.empty() ? 0 : args[0].toInt();
    if (auto it = notifications_.find(id); it != notifications_.end()) {
      cancel(it->second);
      notifications_.erase(it);
    }
    return Value();
  }
  if (name == "cancelAllLocalNotifications") {
    for (auto& [id, pending] : notifications_) cancel(pending);
    notifications_.clear();
    return Value();
  }
  return Value();  // registerForNotifications, vibrate
}

Value DeviceStandIn::showDialog(const flash::ValueList& args, bool two) {
  const int n = nextDialog_++;
  auto dialog = std::make_shared<NativeDialog>(arg(args, 0), arg(args, 1), arg(args, 2), two ? arg(args, 3) : "");
  // The handler captures the number, not the dialog, since a dialog whose own handler held it
  // would never be freed.
  dialog->onChoose = [this, n](const std::string& label) {
    dialogs_.erase(n);
    if (auto c = context_.lock()) send(*c, CoreMobile::DIALOG_DISMISSED, dump({{"id", n}, {"label", label}}));
  };
  // Stored before it shows, so the entry exists by the time a button can be pressed.
  dialogs_[n] = dialog;
  dialog->show();
  return Value(n);
}

}  // namespace native::coremobile
