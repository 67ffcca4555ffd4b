/*
 * Holds filter settings as plain values; no drawing happens here. Display objects call clone()
 * through the base class both when filters are assigned and when they are read, so a filter held
 * by a script and the one in use are separate objects. Changing a setting therefore takes effect
 * on a display object once the filter is assigned to it again.
 */
#pragma once
// Filters applied when a display object is drawn.

#include <cstdint>
#include <memory>

#include "platform/core/ScriptObject.h"

namespace flash::filters {

class BitmapFilter : public ScriptObject {
  FLASH_CLASS()
 public:
  bool isDynamic() const override { return false; }
  // Must return a new object of the same concrete class with equal settings; DisplayObject relies
  // on this to keep its filters private.
  virtual std::shared_ptr<BitmapFilter> clone() const = 0;
};

class GlowFilter : public BitmapFilter {
  FLASH_CLASS()
 public:
  explicit GlowFilter(uint32_t color = 0xFF0000, double alpha = 1, double blurX = 6, double blurY = 6,
                      double strength = 2, int quality = 1, bool inner = false, bool knockout = false)
      : color(color), alpha(alpha), blurX(blurX), blurY(blurY), strength(strength), quality(quality),
        inner(inner), knockout(knockout) {}
  // Declared in the order of the initialiser lists, since C++ initialises members in declaration
  // order.
  uint32_t color;
  double alpha, blurX, blurY, strength;
  int quality;
  bool inner, knockout;
  std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<GlowFilter>(*this); }
  // Starts with a fresh BitmapFilter base, so state held by the script object is not carried over.
  // The members are listed by hand: one that is added later but left out here would be
  // uninitialised in every clone.
  GlowFilter(const GlowFilter& o)
      : BitmapFilter(), color(o.color), alpha(o.alpha), blurX(o.blurX), blurY(o.blurY), strength(o.strength),
        quality(o.quality), inner(o.inner), knockout(o.knockout) {}
};

// A glow of `color` offset by `distance` units at `angle` degrees
// (clockwise from the x axis), below the object; `hideObject` shows the
// shadow alone.
class DropShadowFilter : public BitmapFilter {
  FLASH_CLASS()
 public:
  explicit DropShadowFilter(double distance = 4, double angle = 45, uint32_t color = 0, double alpha = 1,
                            double blurX = 4, double blurY = 4, double strength = 1, int quality = 1,
                            bool inner = false, bool knockout = false, bool hideObject = false)
      : distance(distance), angle(angle), color(color), alpha(alpha), blurX(blurX), blurY(blurY),
        strength(strength), quality(quality), inner(inner), knockout(knockout), hideObject(hideObject) {}
  // Used by clone(); as in GlowFilter, a new member has to be added to this list as well.
  DropShadowFilter(const DropShadowFilter& o)
      : BitmapFilter(), distance(o.distance), angle(o.angle), color(o.color), alpha(o.alpha), blurX(o.blurX),
        blurY(o.blurY), strength(o.strength), quality(o.quality), inner(o.inner), knockout(o.knockout),
        hideObject(o.hideObject) {}
  double distance, angle;
  uint32_t color;
  double alpha, blurX, blurY, strength;
  int quality;
  bool inner, knockout, hideObject;
  std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<DropShadowFilter>(*this); }
};

class BlurFilter : public BitmapFilter {
  FLASH_CLASS()
 public:
  explicit BlurFilter(double blurX = 4, double blurY = 4, int quality = 1)
      : blurX(blurX), blurY(blurY), quality(quality) {}
  // Copies the settings onto a fresh base, for clone().
  BlurFilter(const BlurFilter& o) : BitmapFilter(), blurX(o.blurX), blurY(o.blurY), quality(o.quality) {}
  double blurX, blurY;
  int quality;
  std::shared_ptr<BitmapFilter> clone() const override { return std::make_shared<BlurFilter>(*this); }
};

}  // namespace flash::filters
