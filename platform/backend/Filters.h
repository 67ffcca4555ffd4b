#pragma once
// Pixel filters run on the image a filtered object was drawn into. Blur
// sizes are given in filter units; `scale` is how many pixels one unit is.

#include <cstdint>

#include "platform/display/BitmapFilter.h"

typedef struct _cairo_surface cairo_surface_t;

namespace flash::backend {

// Half the width of one box-blur pass in pixels (0: no blur).
int blurRadius(double blur, double scale);
// Box-blur passes for a filter quality (1 low … 3 high).
int blurPasses(int quality);

// Box blurs, in place, with a window of 2r+1 pixels per pass; pixels past
// the edges count as `edge` (A8) or transparent (ARGB).
void boxBlurA8(uint8_t* data, int width, int height, int stride, int rx, int ry, int passes, uint8_t edge = 0);
void boxBlurARGB(uint32_t* data, int width, int height, int strideWords, int rx, int ry, int passes);

// How far a filter can spread the drawing, in pixels.
int filterReach(const filters::BitmapFilter& f, double scale);
// Runs a filter over an ARGB32 image surface in place; unknown filters leave it alone.
void applyFilter(cairo_surface_t* image, const filters::BitmapFilter& f, double scale);

}  // namespace flash::backend
