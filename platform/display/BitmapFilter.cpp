/*
 * Describes the filter classes to the script runtime. Each description is a function-local static,
 * built on first use; its initialiser asks the parent class for its own, so parents are ready
 * before their children. The filters expose their data members as fields without setters here, so
 * nothing in these tables checks a value or asks for a redraw.
 */
#include "platform/display/BitmapFilter.h"

namespace flash::filters {

// Lists no members of its own; the concrete filters name this description as their parent.
ClassInfo& BitmapFilter::classInfo() {
  static ClassInfo ci = ClassBuilder<BitmapFilter>("flash.filters::BitmapFilter", &ScriptObject::classInfo()).build();
  return ci;
}

// The strings are the names scripts use, so a member added to the class stays out of their reach
// until it is listed here.
ClassInfo& GlowFilter::classInfo() {
  static ClassInfo ci = ClassBuilder<GlowFilter>("flash.filters::GlowFilter", &BitmapFilter::classInfo())
                            .field("color", &GlowFilter::color)
                            .field("alpha", &GlowFilter::alpha)
                            .field("blurX", &GlowFilter::blurX)
                            .field("blurY", &GlowFilter::blurY)
                            .field("strength", &GlowFilter::strength)
                            .field("quality", &GlowFilter::quality)
                            .field("inner", &GlowFilter::inner)
                            .field("knockout", &GlowFilter::knockout)
                            .build();
  return ci;
}

// Derives from BitmapFilter, not GlowFilter, so the members it has in common with the glow are
// listed again.
ClassInfo& DropShadowFilter::classInfo() {
  static ClassInfo ci = ClassBuilder<DropShadowFilter>("flash.filters::DropShadowFilter", &BitmapFilter::classInfo())
                            .field("distance", &DropShadowFilter::distance)
                            .field("angle", &DropShadowFilter::angle)
                            .field("color", &DropShadowFilter::color)
                            .field("alpha", &DropShadowFilter::alpha)
                            .field("blurX", &DropShadowFilter::blurX)
                            .field("blurY", &DropShadowFilter::blurY)
                            .field("strength", &DropShadowFilter::strength)
                            .field("quality", &DropShadowFilter::quality)
                            .field("inner", &DropShadowFilter::inner)
                            .field("knockout", &DropShadowFilter::knockout)
                            .field("hideObject", &DropShadowFilter::hideObject)
                            .build();
  return ci;
}

ClassInfo& BlurFilter::classInfo() {
  static ClassInfo ci = ClassBuilder<BlurFilter>("flash.filters::BlurFilter", &BitmapFilter::classInfo())
                            .field("blurX", &BlurFilter::blurX)
                            .field("blurY", &BlurFilter::blurY)
                            .field("quality", &BlurFilter::quality)
                            .build();
  return ci;
}

}  // namespace flash::filters
