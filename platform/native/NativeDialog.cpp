/*
 * Builds a dialog from its texts at each show, places it on the stage's native layer and turns a
 * click on a button into one callback. Layout measures the text first, since the panel's height
 * and the position of the buttons follow from it. A single click listener on the dialog serves
 * both buttons by walking up from the clicked object. The dialog must be owned by a shared_ptr,
 * because showing, hiding and choosing all take a shared reference to it.
 */
#include "platform/native/NativeDialog.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Player.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"

namespace native {

using flash::display::Shape;
using flash::display::Sprite;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::text::TextField;
using flash::text::TextFormat;

namespace {

constexpr uint32_t kInk = 0x1C1C1E;
constexpr uint32_t kPanel = 0xF4F4F6;
constexpr uint32_t kRule = 0xC6C6C8;
constexpr uint32_t kButtonText = 0x0A64D8;
constexpr const char* kFont = "DejaVu Sans";

// A centred block of text `width` wide that takes no pointer input.
std::shared_ptr<TextField> textBlock(const std::string& text, double width, double size, uint32_t colour, bool bold) {
  auto field = std::make_shared<TextField>();
  auto format = std::make_shared<TextFormat>(std::string(kFont), size, colour, bold);
  format->setAlign(flash::text::TextFormatAlign::CENTER);
  field->setDefaultTextFormat(format);
  field->setSelectable(false);
  field->setMouseEnabled(false);
  field->setMultiline(true);
  field->setWordWrap(true);
  // With word wrap on and the width fixed, automatic sizing changes only the height, which
  // layout() reads to place what comes below.
  field->setWidth(width);
  field->setAutoSize(flash::text::TextFieldAutoSize::CENTER);
  field->setText(text);
  return field;
}

}  // namespace

flash::ClassInfo& NativeDialog::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<NativeDialog>("native::NativeDialog", &Sprite::classInfo())
                                   .prop("title", &NativeDialog::title)
                                   .prop("message", &NativeDialog::message)
                                   .prop("yesLabel", &NativeDialog::yesLabel)
                                   .prop("noLabel", &NativeDialog::noLabel)
                                   .prop("shown", &NativeDialog::shown)
                                   .build();
  return ci;
}

NativeDialog::NativeDialog(std::string title, std::string message, std::string yesLabel, std::string noLabel)
    : title_(std::move(title)), message_(std::move(message)), yesLabel_(std::move(yesLabel)),
      noLabel_(std::move(noLabel)) {
  setName(NAME);
  // Clicks on the buttons bubble up to the dialog, so they need no listeners of their own.
  addEventListener(MouseEvent::CLICK, Listener(this, &NativeDialog::onTap));
}

NativeDialog::~NativeDialog() { removeEventListener(MouseEvent::CLICK, Listener(this, &NativeDialog::onTap)); }

// Being on a parent is the whole record of being shown; there is no separate flag to keep in step.
bool NativeDialog::shown() const { return parentRaw() != nullptr; }

void NativeDialog::show() {
  auto stage = flash::runtime::Player::instance().stage();
  if (!stage) return;
  while (numChildren() > 0) removeChildAt(0);
  // Together with removing the children this makes a repeated show() start afresh, fitted to the
  // stage's present size, instead of drawing over the old layout.
  graphics().clear();
  layout(stage->stageWidth(), stage->stageHeight());
  stage->nativeLayer()->addChild(sharedAs<NativeDialog>());
}

void NativeDialog::hide() {
  if (auto* parent = parentRaw()) parent->removeChild(sharedAs<NativeDialog>());
}

void NativeDialog::layout(double stageW, double stageH) {
  // The stage behind is dimmed and takes every tap.
  graphics().beginFill(0x000000, 0.45);
  // Drawn in the dialog's own graphics, which lie beneath all its children.
  graphics().drawRect(0, 0, stageW, stageH);
  graphics().endFill();

  // Four fifths of the stage's width, at most 520: a stage 600 wide gives 480, one 1000 wide gives
  // 520.
  const double w = std::min(stageW * 0.8, 520.0);
  const double pad = 24, buttonH = 64;
  auto title = textBlock(title_, w - 2 * pad, 26, kInk, true);
  auto message = textBlock(message_, w - 2 * pad, 21, kInk, false);
  const double textH = title->height() + 10 + message->height();
  // With a title 30 high and a message 50 high, the text takes 90 and the panel 24 + 90 + 24 + 64
  // = 202.
  const double h = pad + textH + pad + buttonH;
  // Rounded to whole units so that the panel's edges do not fall between pixels.
  const double x = std::round((stageW - w) / 2), y = std::round((stageH - h) / 2);

  auto panel = std::make_shared<Shape>();
  auto& g = panel->graphics();
  g.lineStyle(1, kRule);
  g.beginFill(kPanel);
  g.drawRoundRect(x, y, w, h, 28);
  g.endFill();
  g.lineStyle(1.5, kRule);
  const double ruleY = y + h - buttonH;
  g.moveTo(x, ruleY);
  g.lineTo(x + w, ruleY);
  const bool two = !noLabel_.empty();
  if (two) {
    g.moveTo(x + w / 2, ruleY);
    g.lineTo(x + w / 2, y + h);
  }
  // Added before the texts and buttons, since later children are drawn on top.
  addChild(panel);
  title->setX(x + pad);
  title->setY(y + pad);
  addChild(title);
  message->setX(x + pad);
  message->setY(y + pad + title->height() + 10);
  addChild(message);

  // A button: a transparent hit area over its half of the bottom band.
  auto button = [&](const std::string& name, const std::string& text, double bx, double bw, bool bold) {
    auto b = std::make_shared<Sprite>();
    b->setName(name);
    b->setButtonMode(true);
    b->graphics().beginFill(0xFFFFFF, 0);
    b->graphics().drawRect(0, 0, bw, buttonH);
    b->graphics().endFill();
    auto caption = textBlock(text, bw - 16, 23, kButtonText, bold);
    caption->setX(8);
    // Centres the caption in the band: one 28 high starts at (64 - 28) / 2 = 18.
    caption->setY((buttonH - caption->height()) / 2);
    b->addChild(caption);
    // Makes the button itself the target of a click on its caption.
    b->setMouseChildren(false);
    b->setX(bx);
    b->setY(ruleY);
    addChild(b);
    return b;
  };
  // As on the device: the refusing button on the left, the agreeing one on the right.
  if (two) {
    noBtn_ = button(NO_NAME, noLabel_, x, w / 2, false);
    yesBtn_ = button(YES_NAME, yesLabel_, x + w / 2, w / 2, true);
  } else {
    noBtn_.reset();
    // A lone button spans the full width of the panel.
    yesBtn_ = button(YES_NAME, yesLabel_, x, w, true);
  }
}

void NativeDialog::onTap(MouseEvent& event) {
  std::string label;
  bool chosen = false;
  // Climbs from the clicked object to the dialog, so a hit on something inside a button would
  // count as well. When the dialog itself was clicked, the loop does not run.
  for (auto* d = dynamic_cast<flash::display::DisplayObject*>(event.target()); d && d != this; d = d->parentRaw()) {
    if (yesBtn_ && d == yesBtn_.get()) {
      label = yesLabel_;
      chosen = true;
    } else if (noBtn_ && d == noBtn_.get()) {
      label = noLabel_;
      chosen = true;
    }
  }
  if (!chosen) return;  // the panel or the dimmed stage: nothing
  // The layer may hold the last reference, so hide() could otherwise destroy the dialog before
  // onChoose is called.
  auto keep = sharedAs<NativeDialog>();
  // Comes before the callback so that onChoose can show this dialog again or open another without
  // it being taken down afterwards.
  hide();
  if (onChoose) onChoose(label);
}

}  // namespace native
