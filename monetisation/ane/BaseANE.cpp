/*
 * Wraps the CoreMobile calls so that an extension failure ends in reportCaught instead of reaching
 * the caller. The start creates the extension, hooks the notification listener when the
 * configuration asks for it, and then replays the notification requests queued so far. The
 * _initialized flag decides between queueing and scheduling, and listening_ tells the destructor
 * whether there is a listener to take off. A notification that resumes the application has its
 * extra data kept for the game, and a copy goes to the analytics.
 */
#include "monetisation/ane/BaseANE.h"

#include "monetisation/GameRateMe.h"
#include "platform/core/Error.h"
#include "platform/core/Json.h"
#include "platform/native/CMLocalNotificationEvent.h"
#include "platform/native/CoreMobile.h"
#include "shell/GameConfig.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::coremobile::CMDialogEvent;
using native::coremobile::CMLocalNotificationEvent;
using native::coremobile::CoreMobile;

namespace {
// Calls an alert's handler with the label; what it throws is reported, not passed on.
void answer(const Value& handler, const std::string& label) {
  // An alert may be shown without a handler; the press then goes nowhere.
  if (handler.isNullish()) return;
  try {
    handler.call({Value(label)});
  } catch (...) {
    ANEImp::reportCaught("DEVICE alert handler");
  }
}
}  // namespace

flash::ClassInfo& BaseANE::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<BaseANE>("com.quillhaven.core.ane::BaseANE", &ANEImp::classInfo())
          .prop("lastNotificationData", &BaseANE::lastNotificationData)
          .method("vibrate", &BaseANE::vibrate)
          .method("cancelAllLocalNotifications", &BaseANE::cancelAllLocalNotifications)
          .build();
  return ci;
}

std::shared_ptr<BaseANE> BaseANE::instance() {
  if (!_instance) _instance = std::make_shared<BaseANE>();
  return _instance;
}

void BaseANE::reset() { _instance.reset(); }

BaseANE::BaseANE() : ANEImp(0) {
  // instance() assigns _instance only after construction, so its own call passes this check, while
  // a direct construction beside a living instance throws.
  if (_instance) throw flash::Error(SINGLETON_ERROR);
}

BaseANE::~BaseANE() {
  if (!listening_) return;
  try {
    // The listener names this object, so it must be taken off before the object is gone; an equal
    // Listener is built here to match the one added in init.
    CoreMobile::mobile()->removeEventListener(CMLocalNotificationEvent::RESUMED_FROM_LOCAL_NOTIFICATION,
                                              Listener(this, &BaseANE::onLocalNotification));
  } catch (...) {
    // The extension went first.
  }
}

void BaseANE::init() {
  try {
    if (_initialized) return;
    CoreMobile::create();
    // With notifications switched off, the registration, the listener and the badge are all left
    // alone, yet the start still counts as done.
    if (GameConfig::instance().localNotifications) {
      auto mobile = CoreMobile::mobile();
      mobile->registerForNotifications();
      mobile->addEventListener(CMLocalNotificationEvent::RESUMED_FROM_LOCAL_NOTIFICATION,
                               Listener(this, &BaseANE::onLocalNotification));
      listening_ = true;
      mobile->setNotificationBadgeNumber(0);
    }
    // Set before the replay below, since scheduleLocalNotification would otherwise put each
    // request back in the queue. A throw above this line leaves it false, so a later init tries
    // again.
    _initialized = true;
    if (GameConfig::instance().rateMeEnabled) GameRateMe::init();
    // Replayed now, so each comes due `seconds` after this moment.
    const auto pending = pendingNotifications_;
    for (const auto& n : pending) scheduleLocalNotification(n);
  } catch (...) {
    reportCaught("DEVICE init");
  }
}

void BaseANE::vibrate() {
  try {
    CoreMobile::mobile()->vibrate(1);
  } catch (...) {
    reportCaught("DEVICE vibrate");
  }
}

void BaseANE::alert(const std::string& title, const std::string& message, const std::string& yesLabel,
                    const std::optional<std::string>& noLabel, const Value& handler) {
  try {
    auto mobile = CoreMobile::mobile();
    if (noLabel && !noLabel->empty()) {
      // The handler is captured by value because the dialog can be dismissed long after this
      // method has returned.
      mobile->showModalYesNoDialog(title, message, yesLabel, *noLabel)
          ->addDismissListener([handler](const CMDialogEvent& event) { answer(handler, event.selectedButtonLabel); });
    } else {
      // One button: the caller's label, whatever the dialog says.
      mobile->showModalConfirmationDialog(title, message, yesLabel)
          ->addDismissListener([handler, yesLabel](const CMDialogEvent&) { answer(handler, yesLabel); });
    }
  } catch (...) {
    reportCaught("DEVICE alert");
  }
}

void BaseANE::scheduleLocalNotification(const LocalNotification& n) {
  try {
    if (!_initialized) {
      pendingNotifications_.push_back(n);
      return;
    }
    CoreMobile::mobile()->scheduleLocalNotification(n.id, CoreMobile::futureTimeSeconds(n.seconds), n.title, n.message,
                                                    n.alertLabel, n.extraData, n.badge, n.s1, n.s2, n.s3);
  } catch (...) {
    reportCaught("DEVICE scheduleLocalNotification");
  }
}

void BaseANE::cancelLocalNotification(int id) {
  try {
    CoreMobile::mobile()->cancelLocalNotification(id);
  } catch (...) {
    reportCaught("DEVICE cancelLocalNotification");
  }
}

void BaseANE::cancelAllLocalNotifications() {
  try {
    CoreMobile::mobile()->cancelAllLocalNotifications();
  } catch (...) {
    reportCaught("DEVICE cancelAllLocalNotifications");
  }
}

void BaseANE::onLocalNotification(flash::events::Event& event) {
  // The cast holds because init registers this method for RESUMED_FROM_LOCAL_NOTIFICATION alone.
  const Value extra = static_cast<CMLocalNotificationEvent&>(event).extra;
  // Kept before the analytics call, so the game can read it even if sending fails.
  _lastNotificationData = extra;
  // The analytics complete their data in place: they get a copy, so the data
  // the game reads back is what it scheduled.
  GameUtils::sendEvent("Game_LNHandler", extra.isNullish() ? Value::null() : flash::json::fromJson(flash::json::toJson(extra)));
}

}  // namespace quillhaven::core::ane
