#pragma once
// The native half of the CoreMobile extension (device services) on this
// desktop (see NativeExtensions for the modes). Scripted, it plays a phone:
//
//   showModalYesNoDialog, showModalConfirmationDialog
//                          a NativeDialog over the stage; the call answers
//                          the dialog's number, and the button the player
//                          presses comes back as "dialogDismissed"
//                          {"id", "label"}
//   vibrate                nothing to see (the log has it)
//   scheduleLocalNotification
//                          the notification comes due at its time (the
//                          runtime's clock): "localNotification" {"id",
//                          "extra"}, and with the setting "resume" the
//                          application is brought back by it:
//                          "resumedFromLocalNotification" {"id", "extra"};
//                          the badge grows by the notification's badge
//   cancelLocalNotification, cancelAllLocalNotifications
//                          pending ones never come due
//   setNotificationBadgeNumber, registerForNotifications
//
// Unsupported, every call answers nothing: no dialog shows and nothing comes due.

#include <map>
#include <memory>
#include <string>

#include "platform/native/NativeExtension.h"

namespace native {
class NativeDialog;
}

namespace native::coremobile {

class DeviceStandIn : public NativeExtension {
 public:
  static constexpr const char* NOTIFICATION_DUE = "localNotification";

  DeviceStandIn(std::string id, NativeExtensions::Settings settings);
  ~DeviceStandIn() override;

  flash::Value call(flash::external::ExtensionContext& context, const std::string& name,
                    const flash::ValueList& args) override;
  void takeDown() override;

  // For tests: the application's badge and the notifications still pending.
  int badge() const { return badge_; }
  size_t pendingNotifications() const { return notifications_.size(); }

 private:
  flash::Value showDialog(const flash::ValueList& args, bool two);

  std::weak_ptr<flash::external::ExtensionContext> context_;
  int nextDialog_ = 1;
  std::map<int, std::shared_ptr<NativeDialog>> dialogs_;
  std::map<int, Pending> notifications_;
  int badge_ = 0;
};

}  // namespace native::coremobile
