/*
 * Keeps one shared toast and drives it through show, timeout and hide. show() puts the label on
 * the stage, has build() draw the text into a bitmap, then starts a one-shot timer whose
 * completion calls hide(). build() also leaves the pixel size of the box in boxWidth and
 * boxHeight, which the deferred relayout() uses as an aspect ratio, so drawing has to come before
 * layout.
 */
#include "shell/ui/NotificationLabel.h"

#include "platform/display/BitmapData.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/events/TimerEvent.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/ui/TextPicture.h"
#include "shell/ui/UIBase.h"

namespace quillhaven::core {

using flash::display::Bitmap;
using flash::display::BitmapData;
using flash::events::Listener;
using flash::events::TimerEvent;

namespace {
std::shared_ptr<NotificationLabel>& slot() {
  static std::shared_ptr<NotificationLabel> label;
  return label;
}
}  // namespace

flash::ClassInfo& NotificationLabel::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<NotificationLabel>("com.quillhaven.core.ui::NotificationLabel", &SpriteBase::classInfo())
          .prop("value", &NotificationLabel::value)
          .prop("isOpen", &NotificationLabel::isOpen)
          .rawMethod("show",
                     [](NotificationLabel& self, const flash::ValueList& args) {
                       // A script call without arguments passes null, which show() ignores. The
                       // 3000 repeats the C++ default, so both have to change together.
                       self.show(args.empty() ? flash::Value::null() : args[0],
                                 args.size() > 1 ? args[1].toInt() : 3000);
                       return flash::Value();
                     })
          .method("hide", &NotificationLabel::hide)
          .build();
  return ci;
}

NotificationLabel& NotificationLabel::instance() {
  auto& label = slot();
  // The constructor is private, out of reach of std::make_shared, hence the plain new.
  if (!label) label = std::shared_ptr<NotificationLabel>(new NotificationLabel());
  return *label;
}

void NotificationLabel::reset() {
  if (auto& label = slot()) {
    // Dropping the slot's pointer alone would leave a showing label on the stage.
    label->hide();
    label.reset();
  }
}

NotificationLabel::NotificationLabel() {
  setName(STAGE_NAME);
  bitmap = std::make_shared<Bitmap>(nullptr, flash::display::PixelSnapping::AUTO, true);
  panel = std::make_shared<UIBase>(bitmap);
  addChild(panel);
}

NotificationLabel::~NotificationLabel() {
  if (hideTimer) {
    // The listener points at this object, so it is detached before the object goes.
    hideTimer->removeEventListener(TimerEvent::TIMER_COMPLETE, Listener(this, &NotificationLabel::onHideTimer));
    hideTimer->stop();
  }
}

void NotificationLabel::show(const flash::Value& text, int duration) {
  if (text.isNullish()) return;
  std::string shown = text.toString();
  if (shown.empty()) return;

  auto stage = GameInfo::stage;
  if (stage) {
    auto self = sharedAs<NotificationLabel>();
    stage->addChild(self);
    // The last index puts the label above the stage's other children, on repeated calls too.
    stage->setChildIndex(self, stage->numChildren() - 1);
  }

  _value = flash::Value(shown);
  build();
  setVisible(true);

  // Without this, the earlier timer would still fire and cut the new text short.
  if (hideTimer) {
    hideTimer->stop();
    hideTimer->removeEventListener(TimerEvent::TIMER_COMPLETE, Listener(this, &NotificationLabel::onHideTimer));
  }
  if (duration >= 1) {
    hideTimer = std::make_shared<flash::utils::Timer>(duration, 1);
    hideTimer->addEventListener(TimerEvent::TIMER_COMPLETE, Listener(this, &NotificationLabel::onHideTimer));
    hideTimer->start();
  } else {
    hideTimer = nullptr;
  }
  // The base class requests a layout only on the first arrival on the stage; later texts, whose
  // box may have another width, depend on this call.
  invalidate();
}

void NotificationLabel::hide() {
  _value = flash::Value::null();
  if (auto p = parent()) p->removeChild(sharedAs<NotificationLabel>());
  if (hideTimer) {
    hideTimer->removeEventListener(TimerEvent::TIMER_COMPLETE, Listener(this, &NotificationLabel::onHideTimer));
    hideTimer->stop();
    hideTimer = nullptr;
  }
}

bool NotificationLabel::isOpen() const { return stageRaw() != nullptr; }

void NotificationLabel::onHideTimer(flash::events::Event&) { hide(); }

void NotificationLabel::build() {
  if (_value.isNullish()) return;
  const std::string text = _value.toString();
  if (text.empty()) return;

  auto field = std::make_shared<flash::text::TextField>();
  field->setDefaultTextFormat(std::make_shared<flash::text::TextFormat>("Arial", 14, 0xDDDDDD));
  field->setAutoSize(flash::text::TextFieldAutoSize::LEFT);
  field->setText(text);
  field->setX(3);
  field->setY(0);
  auto holder = std::make_shared<flash::display::Sprite>();
  holder->addChild(field);

  auto box = std::make_shared<flash::display::Shape>();
  box->graphics().beginFill(0x000000, 0.8);
  // Sized from the field, so the text must be set by now: a text of 60 by 16 gets a box of 70 by
  // 20.
  box->graphics().drawRoundRect(0, 0, field->textWidth() + 10, field->textHeight() + 4, 8, 8);
  box->graphics().endFill();
  holder->addChildAt(box, 0);

  boxWidth = static_cast<int>(box->width());
  boxHeight = static_cast<int>(box->height());

  paintTextPicture(*bitmap, *holder, box->width(), box->height());
}

void NotificationLabel::relayout() {
  if (!visible() || !stageRaw()) return;
  const double factor = GameConfig::instance().isTV ? 3 : 1;
  panel->setScreenHeight(GameInfo::densityScale * 30 * GameInfo::uiScale * factor);
  // The height must be set before this line reads it. With a height of 30 and a box of 70 by 20,
  // the width is 30 * 70 / 20 = 105.
  panel->setScreenWidth(panel->screenHeight() * boxWidth / boxHeight);
  setScreenX(GameInfo::screenWidth() * 0.5 - panel->screenWidth() * 0.5);
  setScreenY(GameInfo::screenHeight() - panel->screenHeight() - GameInfo::densityScale * 10);
}

}  // namespace quillhaven::core
