#pragma once
// A SpriteBase wrapping exactly one display object (usually a library
// symbol), which its relayout stretches to the design size. The UIBase
// itself keeps its scale.

#include <memory>

#include "shell/ui/SpriteBase.h"

namespace quillhaven::core {

class UIBase : public SpriteBase {
  FLASH_CLASS()
 public:
  // Moves `ui` to (0, 0) and adds it as the only child; null wraps nothing.
  explicit UIBase(const flash::display::DisplayObjectPtr& ui);
  ~UIBase() override;

  const flash::display::DisplayObjectPtr& ui() const { return _ui; }

  void relayout() override;

 protected:
  flash::display::DisplayObjectPtr _ui;
};

}  // namespace quillhaven::core
