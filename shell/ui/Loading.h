#pragma once
// The loading indicator: an optional dimming layer over the whole stage
// that takes the touches meant for what lies below, the library's loading
// panel and a line of text on it, all in the shell's UI container, until
// hideLoading().
//
//   Loading::instance().show("Connecting...");        // modal
//   Loading::instance().hideLoading();

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/display/DisplayObject.h"
#include "platform/display/Sprite.h"

namespace quillhaven::core {

class TextBase;
class UIBase;

// Where the indicator puts its parts: the system manager's UI container.
// Without one set, the parts go straight onto GameInfo's stage.
struct LoadingContainer {
  std::function<void(const flash::display::DisplayObjectPtr&)> addChild;
  std::function<void(const flash::display::DisplayObjectPtr&)> removeChild;
};

class Loading {
 public:
  static Loading& instance();

  // Shows the indicator with `text`; `modal` adds the dimming layer when
  // there is none (a non-modal call keeps an existing one). Calling again
  // while shown changes the text and re-centres it.
  void show(const flash::Value& text, bool modal = true);
  // Removes whatever parts are shown; does nothing when none are.
  void hideLoading();

  static void setContainer(LoadingContainer container);
  static LoadingContainer stageContainer();

  // The parts shown; null when not shown.
  const std::shared_ptr<flash::display::Sprite>& modalLayerShown() const { return modalLayer; }
  const std::shared_ptr<UIBase>& panelShown() const { return panel; }
  const std::shared_ptr<TextBase>& labelShown() const { return label; }

 private:
  Loading() = default;
  static LoadingContainer& container();

  std::shared_ptr<flash::display::Sprite> modalLayer;
  std::shared_ptr<TextBase> label;
  std::shared_ptr<UIBase> panel;
};

}  // namespace quillhaven::core
