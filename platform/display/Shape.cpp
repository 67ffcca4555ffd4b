/*
 * Registers Shape with the script class system, adding no members to DisplayObject's.
 */
#include "platform/display/Shape.h"

namespace flash::display {

ClassInfo& Shape::classInfo() {
  static ClassInfo ci = ClassBuilder<Shape>("flash.display::Shape", &DisplayObject::classInfo()).build();
  return ci;
}

}  // namespace flash::display
