#pragma once
// Easing equations with the classic signature ease(t, b, c, d): the value at
// time t of a change from b by c over duration d.
//
// Each is a plain C++ function (flash::tween::ease::Circ::easeIn) and, for
// code that passes eases around as values (the `ease` var of a tween), a
// Value function: easeValue("Circ.easeIn"). The Value forms of Back take an
// optional 5th argument (overshoot), those of Elastic a 5th (amplitude) and
// 6th (period).

#include <string_view>

#include "platform/core/Value.h"

namespace flash::tween {

using EaseFunction = double (*)(double t, double b, double c, double d);

namespace ease {

#define MOSSGATE_EASE_FAMILY(Name)                                   \
  struct Name {                                                      \
    static double easeIn(double t, double b, double c, double d);    \
    static double easeOut(double t, double b, double c, double d);   \
    static double easeInOut(double t, double b, double c, double d); \
  };

struct Linear {
  static double easeNone(double t, double b, double c, double d);
  static double easeIn(double t, double b, double c, double d);
  static double easeOut(double t, double b, double c, double d);
  static double easeInOut(double t, double b, double c, double d);
};
MOSSGATE_EASE_FAMILY(Quad)
MOSSGATE_EASE_FAMILY(Cubic)
MOSSGATE_EASE_FAMILY(Quart)
MOSSGATE_EASE_FAMILY(Quint)
MOSSGATE_EASE_FAMILY(Sine)
MOSSGATE_EASE_FAMILY(Expo)
MOSSGATE_EASE_FAMILY(Circ)
MOSSGATE_EASE_FAMILY(Bounce)
#undef MOSSGATE_EASE_FAMILY

struct Back {
  static constexpr double kOvershoot = 1.70158;
  static double easeIn(double t, double b, double c, double d);
  static double easeOut(double t, double b, double c, double d);
  static double easeInOut(double t, double b, double c, double d);
  static double easeInWith(double t, double b, double c, double d, double overshoot);
  static double easeOutWith(double t, double b, double c, double d, double overshoot);
  static double easeInOutWith(double t, double b, double c, double d, double overshoot);
};

struct Elastic {
  // amplitude 0 and period 0 mean the defaults (|c| and 0.3 d, 0.45 d for easeInOut).
  static double easeIn(double t, double b, double c, double d);
  static double easeOut(double t, double b, double c, double d);
  static double easeInOut(double t, double b, double c, double d);
  static double easeInWith(double t, double b, double c, double d, double amplitude, double period);
  static double easeOutWith(double t, double b, double c, double d, double amplitude, double period);
  static double easeInOutWith(double t, double b, double c, double d, double amplitude, double period);
};

// Strong is another name for Quint.
using Strong = Quint;

}  // namespace ease

// The tweens' default: quadratic ease-out.
inline constexpr EaseFunction kDefaultEase = &ease::Quad::easeOut;

// The Value function for a named ease: "Circ.easeIn", "Linear.easeNone",
// "Strong.easeOut"... The same name always gives the same function value.
// Throws ReferenceError for an unknown name.
Value easeValue(std::string_view name);
// The Value function wrapping a C++ ease (the same value for the same function).
Value easeValue(EaseFunction fn);
// The C++ ease behind a Value made by easeValue, or nullptr for any other value.
EaseFunction easeFunctionOf(const Value& v);

}  // namespace flash::tween
