#pragma once
// The CoreMobile extension's scripted interface (device services): native
// alerts, vibration and local notifications. create() makes the one instance
// on the extension's context ("device"); each operation calls the native
// function of the same name. What the native half reports arrives on a later
// turn: a closed dialog reaches the dismiss listeners of its
// CMDialogDispatcher, a notification that brought the application back is
// dispatched as CMLocalNotificationEvent.RESUMED_FROM_LOCAL_NOTIFICATION.
//
// Without the extension (absent) create() throws ReferenceError; a second
// create() throws IllegalOperationError, and `mobile` throws before create().
// Times are the runtime's clock in ms (futureTimeSeconds).

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"
#include "platform/native/CMDialogDispatcher.h"

namespace flash::external {
class ExtensionContext;
}

namespace native::coremobile {

class CoreMobile : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* EXTENSION_ID = "device";
  // The status codes of the native half.
  static constexpr const char* DIALOG_DISMISSED = "dialogDismissed";

  static void create();
  static std::shared_ptr<CoreMobile> mobile();
  // The time value `seconds` from now, as scheduleLocalNotification takes it.
  static double futureTimeSeconds(double seconds);
  // Forgets the instance (a fresh runtime, or a test).
  static void reset();

  explicit CoreMobile(std::shared_ptr<flash::external::ExtensionContext> context);
  ~CoreMobile() override;

  void registerForNotifications();
  void setNotificationBadgeNumber(int n);
  void vibrate(double amount);
  std::shared_ptr<CMDialogDispatcher> showModalYesNoDialog(const std::string& title, const std::string& message,
                                                           const std::string& yes, const std::string& no);
  std::shared_ptr<CMDialogDispatcher> showModalConfirmationDialog(const std::string& title, const std::string& message,
                                                                  const std::string& yes);
  void scheduleLocalNotification(int id, double time, const std::string& title, const std::string& message,
                                 const std::optional<std::string>& alertLabel, const flash::Value& extraData,
                                 uint32_t badge, const std::optional<std::string>& s1,
                                 const std::optional<std::string>& s2, const std::optional<std::string>& s3);
  void cancelLocalNotification(int id);
  void cancelAllLocalNotifications();

 private:
  std::shared_ptr<CMDialogDispatcher> dialog(const flash::Value& id);
  void onStatus(flash::events::Event& event);

  std::shared_ptr<flash::external::ExtensionContext> context_;
  // Open dialogs by the number the native half gave them.
  std::map<int, std::shared_ptr<CMDialogDispatcher>> dialogs_;
};

}  // namespace native::coremobile
