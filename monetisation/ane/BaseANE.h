#pragma once
// The device services (the CoreMobile extension): a native alert with one or
// two buttons that reports the button pressed, vibration, local
// notifications (schedule, cancel one, cancel all, the badge cleared at start
// and the notification that brought the application back), and the start of
// the rate-me prompt. The game manager makes it when the game is ready; the
// start queue starts it on one of its next ticks.
//
// Before the start, notification requests wait in pendingNotifications and
// are scheduled at the start, in request order, each `seconds` after that
// moment (a cancel in between does not reach them); alerts and vibration
// come to nothing then. No operation lets an extension error out: each is
// reported (ANEImp::reportCaught) and the caller goes on.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monetisation/ane/ANEImp.h"
#include "platform/core/Value.h"
#include "shell/GameOpenAPI.h"

namespace native::coremobile {
class CMLocalNotificationEvent;
}

namespace quillhaven::core::ane {

class BaseANE : public ANEImp {
  FLASH_CLASS()
 public:
  static constexpr const char* SINGLETON_ERROR = "Please use static instance property!";
  using LocalNotification = GameOpenAPI::LocalNotification;

  static std::shared_ptr<BaseANE> instance();
  static bool exists() { return static_cast<bool>(_instance); }
  // Drops the instance (a fresh runtime, or a test).
  static void reset();

  BaseANE();
  ~BaseANE() override;

  void init() override;
  void vibrate();
  // `handler` (a function, or null) receives the label of the button that
  // closed the alert; with no `noLabel` (or an empty one) the alert has one
  // button and the handler receives `yesLabel`.
  void alert(const std::string& title, const std::string& message, const std::string& yesLabel,
             const std::optional<std::string>& noLabel = std::nullopt, const flash::Value& handler = flash::Value::null());
  void scheduleLocalNotification(const LocalNotification& notification);
  void cancelLocalNotification(int id);
  void cancelAllLocalNotifications();
  // The extra data of the last notification that brought the application back; null before one.
  const flash::Value& lastNotificationData() const { return _lastNotificationData; }

  // Requests made before the start, in request order (empty once none were made).
  const std::vector<LocalNotification>& pendingNotifications() const { return pendingNotifications_; }

 private:
  void onLocalNotification(flash::events::Event& event);

  std::vector<LocalNotification> pendingNotifications_;
  flash::Value _lastNotificationData = flash::Value::null();
  bool listening_ = false;
  static inline std::shared_ptr<BaseANE> _instance;
};

}  // namespace quillhaven::core::ane
