#pragma once
// A modal dialog of the platform (an alert of the device services, a share
// composer), drawn over the stage on its native layer (Stage::nativeLayer):
// the stage dimmed behind it takes every tap, so nothing reaches the game
// while the dialog shows, and a tap on one of its buttons closes it and
// reports that button's label.
//
// It is named "nativeDialog" on the layer, so a replay reaches it as
// stage.nativeDialog; it reads `title`, `message`, `yesLabel` and `noLabel`
// (empty for a one-button dialog), and its buttons are the children "yesBtn"
// and "noBtn" (click stage.nativeDialog.yesBtn). A second dialog shown while
// one is up sits on top of it.

#include <functional>
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"

namespace native {

class NativeDialog : public flash::display::Sprite {
  FLASH_CLASS()
 public:
  static constexpr const char* NAME = "nativeDialog";
  static constexpr const char* YES_NAME = "yesBtn";
  static constexpr const char* NO_NAME = "noBtn";

  // `noLabel` empty: one button.
  NativeDialog(std::string title, std::string message, std::string yesLabel, std::string noLabel = "");
  ~NativeDialog() override;

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  const std::string& yesLabel() const { return yesLabel_; }
  const std::string& noLabel() const { return noLabel_; }

  // Lays it out against the current stage and puts it on top of the native layer.
  void show();
  // Takes it off the layer (nothing when it is not there).
  void hide();
  bool shown() const;

  // The button pressed, with its label; the dialog is already off the stage.
  std::function<void(const std::string& label)> onChoose;

 private:
  void layout(double stageW, double stageH);
  void onTap(flash::events::MouseEvent& event);

  std::string title_, message_, yesLabel_, noLabel_;
  std::shared_ptr<flash::display::Sprite> yesBtn_, noBtn_;
};

}  // namespace native
