#pragma once
// The toast: one dark box with rounded corners and a line of light text at
// the bottom centre of the screen, hiding itself after a given time.
//
//   NotificationLabel::instance().show("Saved");          // 3000 ms
//   NotificationLabel::instance().show("Wait", 0);        // until hide()
//   NotificationLabel::instance().value();                // "Wait", null when hidden
//
// While it shows, the toast is a child of the stage named
// "notificationLabel", so a replay reads its text by the path
// `stage.notificationLabel.value`. A hidden toast is off the stage, so the
// path does not resolve then; in C++ NotificationLabel::instance().value()
// is null instead.

#include <memory>

#include "platform/core/Value.h"
#include "platform/display/Bitmap.h"
#include "platform/utils/Timer.h"
#include "shell/ui/SpriteBase.h"

namespace quillhaven::core {

class UIBase;

class NotificationLabel : public SpriteBase {
  FLASH_CLASS()
 public:
  // The name the label carries on the stage.
  static constexpr const char* STAGE_NAME = "notificationLabel";

  // The one label, made on first use.
  static NotificationLabel& instance();
  // Drops the label (a fresh runtime, or a test).
  static void reset();

  ~NotificationLabel() override;

  // Shows `text` for `duration` ms (below 1: until hide()). A second call
  // replaces the text and restarts the time. Null or empty text does nothing.
  void show(const flash::Value& text, int duration = 3000);
  // Removes the toast at once.
  void hide();
  // The text shown; null when hidden.
  flash::Value value() const { return _value; }
  // True while the toast is on the stage.
  bool isOpen() const;

  void relayout() override;

 private:
  NotificationLabel();
  void build();
  void onHideTimer(flash::events::Event& e);

  int boxWidth = 0;
  int boxHeight = 0;
  std::shared_ptr<UIBase> panel;
  std::shared_ptr<flash::display::Bitmap> bitmap;
  std::shared_ptr<flash::utils::Timer> hideTimer;
  flash::Value _value = flash::Value::null();
};

}  // namespace quillhaven::core
