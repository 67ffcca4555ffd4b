#include "platform/display/BitmapFilter.h"

namespace flash::filters {

ClassInfo& BitmapFilter::classInfo() {
  static ClassInfo ci = ClassBuilder<BitmapFilter>("flash.filters::BitmapFilter", &ScriptObject::classInfo()).build();
  return ci;
}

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

ClassInfo& BlurFilter::classInfo() {
  static ClassInfo ci = ClassBuilder<BlurFilter>("flash.filters::BlurFilter", &BitmapFilter::classInfo())
                            .field("blurX", &BlurFilter::blurX)
                            .field("blurY", &BlurFilter::blurY)
                            .field("quality", &BlurFilter::quality)
                            .build();
  return ci;
}

}  // namespace flash::filters
