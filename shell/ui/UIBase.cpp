/*
 * Holds one display object at the origin: the constructor makes it a child, and relayout later
 * sizes it.
 */
#include "shell/ui/UIBase.h"

namespace quillhaven::core {

flash::ClassInfo& UIBase::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<UIBase>("com.quillhaven.core.ui::UIBase", &SpriteBase::classInfo())
                                   .prop("ui", &UIBase::ui)
                                   .build();
  return ci;
}

UIBase::UIBase(const flash::display::DisplayObjectPtr& ui) : _ui(ui) {
  if (_ui) {
    _ui->setY(0);
    _ui->setX(0);
    addChild(_ui);
  }
}

UIBase::~UIBase() = default;

void UIBase::relayout() {
  if (!_ui) return;
  _ui->setY(0);
  _ui->setX(0);
  // Width and height are set independently, so the object's proportions are not kept.
  _ui->setWidth(_width);
  _ui->setHeight(_height);
}

}  // namespace quillhaven::core
