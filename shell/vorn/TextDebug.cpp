#include "shell/vorn/TextDebug.h"

#include <cmath>
#include <limits>

#include "platform/display/BitmapFilter.h"
#include "platform/display/Stage.h"
#include "platform/runtime/LogMask.h"
#include "platform/system/DeviceProfile.h"
#include "platform/text/TextField.h"
#include "shell/GameResourceManager.h"

namespace vorn::debug {

using flash::Value;
using flash::events::Event;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::text::TextField;

namespace {
struct State {
  std::shared_ptr<TextField> field;
  bool isMouseDown = false;
  double fieldWidth = std::numeric_limits<double>::quiet_NaN();
  double fieldHeight = std::numeric_limits<double>::quiet_NaN();
  // Where a press on the panel is let go, which may be off it.
  std::weak_ptr<flash::display::Stage> pressStage;
  // The stage the panel keeps on top of.
  std::weak_ptr<flash::display::Stage> topOf;
};
State& state() {
  static State s;
  return s;
}

bool sameFormat(const flash::text::TextFormat& a, const flash::text::TextFormat& b) {
  return a.font() == b.font() && a.size() == b.size() && a.color() == b.color() && a.bold() == b.bold() &&
         a.italic() == b.italic() && a.underline() == b.underline() && a.align() == b.align();
}

// The panel's font, size and colour: the library's text field of its name.
std::shared_ptr<flash::text::TextFormat> libraryFormat() {
  auto& library = quillhaven::core::GameResourceManager::instance();
  if (!library.isLoaded()) return nullptr;
  auto field = std::dynamic_pointer_cast<TextField>(library.getResource(TextDebug::PANEL_NAME));
  return field ? field->defaultTextFormat() : nullptr;
}

// The library's font for the whole panel, no smaller than the device's
// smallest comfortable text on the screen the panel is shown on.
void fitText(TextField& field) {
  auto wanted = std::make_shared<flash::text::TextFormat>();
  double size = field.defaultTextFormat()->size().value_or(12);
  if (auto library = libraryFormat()) {
    wanted->setFont(library->font());
    wanted->setColor(library->color());
    size = library->size().value_or(size);
  }
  if (auto stage = field.stage()) {
    const double pixelsPerUnit = stage->screenMatrix().d;
    const double legible = flash::system::DeviceProfile::current().legibleTextPixels();
    if (pixelsPerUnit > 0 && size * pixelsPerUnit < legible) size = std::ceil(legible / pixelsPerUnit);
  }
  wanted->setSize(size);
  field.setDefaultTextFormat(wanted);
  // The lines written so far keep their colours.
  wanted->setColor(std::nullopt);
  if (field.length() > 0) field.setTextFormat(wanted);
}
}  // namespace

std::shared_ptr<TextField> TextDebug::debugField() { return state().field; }

void TextDebug::createField() {
  auto& s = state();
  if (s.field) return;
  auto field = std::make_shared<TextField>();
  field->setName(PANEL_NAME);
  field->setWordWrap(true);
  field->setMultiline(true);
  field->setBackground(true);
  field->setBackgroundColor(0xFFFFFF);
  field->setBorder(true);
  field->setBorderColor(0x666666);
  field->setFilters({std::make_shared<flash::filters::DropShadowFilter>(3, 45, 0x000000, 0.35, 6, 6),
                     std::make_shared<flash::filters::GlowFilter>(0x000000, 0.15, 8, 8, 1)});
  field->setDoubleClickEnabled(true);
  fitText(*field);
  // A panel made before the library is in takes its font when it comes.
  auto& library = quillhaven::core::GameResourceManager::instance();
  if (!library.isLoaded()) library.addEventListener(Event::COMPLETE, Listener(&TextDebug::onLibraryComplete));
  field->addEventListener(MouseEvent::MOUSE_DOWN, Listener(&TextDebug::onMouseButton));
  field->addEventListener(MouseEvent::MOUSE_UP, Listener(&TextDebug::onMouseButton));
  field->addEventListener(MouseEvent::DOUBLE_CLICK, Listener(&TextDebug::onDoubleClick));
  s.field = field;
}

void TextDebug::attachTo(const std::shared_ptr<flash::display::Stage>& stage, double width, double height) {
  auto& s = state();
  s.fieldWidth = width;
  s.fieldHeight = height;
  if (!stage) return;
  for (int i = 0; i < stage->numChildren(); ++i) {
    auto child = stage->getChildAt(i);
    auto field = std::dynamic_pointer_cast<TextField>(child);
    if (field && child->name() == PANEL_NAME) {
      s.field = field;
      break;
    }
  }
  createField();
  stage->addChild(s.field);
  // Whatever comes onto the stage later goes under the panel.
  if (auto old = s.topOf.lock()) old->removeEventListener(Event::ADDED, Listener(&TextDebug::onStageChildAdded));
  stage->addEventListener(Event::ADDED, Listener(&TextDebug::onStageChildAdded));
  s.topOf = stage;
  s.field->setWidth(width);
  s.field->setHeight(height);
  fitText(*s.field);
}

void TextDebug::onStageChildAdded(Event& event) {
  auto& s = state();
  auto stage = s.topOf.lock();
  auto* added = dynamic_cast<flash::display::DisplayObject*>(event.target());
  // Only the stage's own children; the panel itself, or a panel taken off
  // the stage, stays where it is.
  if (!stage || !s.field || !added || added == s.field.get() || added->parentRaw() != stage.get() ||
      s.field->parentRaw() != stage.get())
    return;
  stage->setChildIndex(s.field, stage->numChildren() - 1);
}

void TextDebug::onLibraryComplete(Event&) {
  quillhaven::core::GameResourceManager::instance().removeEventListener(Event::COMPLETE,
                                                                        Listener(&TextDebug::onLibraryComplete));
  if (auto& field = state().field) fitText(*field);
}

void TextDebug::scrollToEnd() {
  auto& s = state();
  if (!s.isMouseDown) s.field->setScrollV(s.field->maxScrollV());
}

void TextDebug::write(const flash::ValueList& args) {
  createField();
  state().field->appendText(flash::runtime::escapeControls(Value::array(args).toString()) + "\n");
  scrollToEnd();
}

void TextDebug::log(const std::string& text, unsigned level) {
  createField();
  const char* color = LEVEL_COLORS[level < 2 ? level : 2];
  auto& field = *state().field;
  // The line's HTML is read on its own, in the panel's format, and its
  // characters and formats go to the panel's end: the panel's whole HTML is
  // neither read back nor parsed again for every line.
  TextField line;
  line.setDefaultTextFormat(field.defaultTextFormat());
  line.setHtmlText(std::string("<font color=\"") + color + "\">" + flash::runtime::escapeControls(text) +
                   "</font><br>");
  const int at = field.length();
  field.appendText(line.text());
  for (int i = 0; i < line.length();) {
    auto format = line.getTextFormat(i, i + 1);
    int end = i + 1;
    while (end < line.length() && sameFormat(*line.getTextFormat(end, end + 1), *format)) ++end;
    field.setTextFormat(format, at + i, at + end);
    i = end;
  }
  scrollToEnd();
}

std::string TextDebug::getDebugContent() {
  auto& s = state();
  return s.field ? s.field->text() : std::string();
}

void TextDebug::toggleSize() {
  auto& s = state();
  if (!s.field) return;
  auto stage = s.field->stage();
  if (!stage) return;
  if (s.field->width() < stage->stageWidth()) {
    s.field->setWidth(stage->stageWidth());
    s.field->setHeight(stage->stageHeight());
  } else {
    s.field->setWidth(s.fieldWidth);
    s.field->setHeight(s.fieldHeight);
  }
}

void TextDebug::onMouseButton(Event& event) {
  auto& s = state();
  s.isMouseDown = event.type() == MouseEvent::MOUSE_DOWN;
  if (auto old = s.pressStage.lock()) old->removeEventListener(MouseEvent::MOUSE_UP, Listener(&TextDebug::onMouseButton));
  s.pressStage.reset();
  // A press let go off the panel ends on the stage.
  if (s.isMouseDown && s.field)
    if (auto stage = s.field->stage()) {
      stage->addEventListener(MouseEvent::MOUSE_UP, Listener(&TextDebug::onMouseButton));
      s.pressStage = stage;
    }
}

void TextDebug::onDoubleClick(Event&) { toggleSize(); }

void TextDebug::reset() {
  auto& s = state();
  if (auto old = s.topOf.lock()) old->removeEventListener(Event::ADDED, Listener(&TextDebug::onStageChildAdded));
  if (auto old = s.pressStage.lock()) old->removeEventListener(MouseEvent::MOUSE_UP, Listener(&TextDebug::onMouseButton));
  if (s.field && s.field->parent()) s.field->parent()->removeChild(s.field);
  s = State{};
}

}  // namespace vorn::debug
