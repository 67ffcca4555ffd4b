/*
 * Computes eased values from elapsed time t, start b, total change c and duration d, and hands the
 * same functions out as callable Values. The curves keep no state and scale time by d, so d must
 * not be 0. One shared set of tables, built on first use, links names to Values, C++ functions to
 * Values, and function objects back to C++ functions. easeValue looks up a name or wraps a
 * function, and easeFunctionOf goes the other way, which lets C++ recognise one of its own eases
 * when it comes back as a Value.
 */
#include "platform/tween/Ease.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <string>
#include <unordered_map>

#include "platform/core/Error.h"

namespace flash::tween {

namespace ease {

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

// ---- Linear ----
double Linear::easeNone(double t, double b, double c, double d) { return c * t / d + b; }
// The same straight line as easeNone, so that Linear offers the same three names as the other
// families.
double Linear::easeIn(double t, double b, double c, double d) { return c * t / d + b; }
double Linear::easeOut(double t, double b, double c, double d) { return c * t / d + b; }
double Linear::easeInOut(double t, double b, double c, double d) { return c * t / d + b; }

// ---- Powers ----
double Quad::easeIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t + b;
}
double Quad::easeOut(double t, double b, double c, double d) {
  t /= d;
  return -c * t * (t - 2) + b;
}
double Quad::easeInOut(double t, double b, double c, double d) {
  // Time now runs from 0 to 2, one unit for each half of the change. With b = 0, c = 100, d = 10,
  // t = 2.5 becomes 0.5 and gives 12.5; t = 7.5 becomes 1.5, then 0.5 after the shift, and gives
  // 87.5.
  t /= d / 2;
  if (t < 1) return c / 2 * t * t + b;
  t -= 1;
  return -c / 2 * (t * (t - 2) - 1) + b;
}

double Cubic::easeIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t + b;
}
double Cubic::easeOut(double t, double b, double c, double d) {
  // Moves time to -1..0, so the curve is the ease-in turned round to end flat at b + c. An odd
  // power is negative here and needs + 1; the even power in Quart needs its sign flipped instead.
  t = t / d - 1;
  return c * (t * t * t + 1) + b;
}
double Cubic::easeInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t + b;
  // The second half also runs from -1 to 0. At the midpoint the cube is -1, so the sum is c / 2,
  // where the first half ends.
  t -= 2;
  return c / 2 * (t * t * t + 2) + b;
}

double Quart::easeIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t * t + b;
}
double Quart::easeOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return -c * (t * t * t * t - 1) + b;
}
double Quart::easeInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t * t + b;
  t -= 2;
  return -c / 2 * (t * t * t * t - 2) + b;
}

double Quint::easeIn(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t * t * t + b;
}
double Quint::easeOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * (t * t * t * t * t + 1) + b;
}
double Quint::easeInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return c / 2 * t * t * t * t * t + b;
  t -= 2;
  return c / 2 * (t * t * t * t * t + 2) + b;
}

// ---- Sine ----
double Sine::easeIn(double t, double b, double c, double d) { return -c * std::cos(t / d * (kPi / 2)) + c + b; }
// A quarter of a sine wave, steepest at the start and flat at the end; easeInOut uses half a
// cosine wave, flat at both ends.
double Sine::easeOut(double t, double b, double c, double d) { return c * std::sin(t / d * (kPi / 2)) + b; }
double Sine::easeInOut(double t, double b, double c, double d) { return -c / 2 * (std::cos(kPi * t / d) - 1) + b; }

// ---- Expo ----
double Expo::easeIn(double t, double b, double c, double d) {
  // The power never reaches zero: at t = 0 it would still be 2^-10, leaving the value c / 1024
  // away from b. The test makes the start exact, as the t == d test in easeOut does for the end.
  return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b;
}
double Expo::easeOut(double t, double b, double c, double d) {
  return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b;
}
double Expo::easeInOut(double t, double b, double c, double d) {
  if (t == 0) return b;
  if (t == d) return b + c;
  t /= d / 2;
  if (t < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
  t -= 1;
  return c / 2 * (-std::pow(2, -10 * t) + 2) + b;
}

// ---- Circ ----
double Circ::easeIn(double t, double b, double c, double d) {
  t /= d;
  // The root is real only while t stays within 0..d; outside that range the result is NaN.
  return -c * (std::sqrt(1 - t * t) - 1) + b;
}
double Circ::easeOut(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * std::sqrt(1 - t * t) + b;
}
double Circ::easeInOut(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
  t -= 2;
  return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}

// ---- Back ----
double Back::easeInWith(double t, double b, double c, double d, double s) {
  t /= d;
  // Negative while t < s / (s + 1), which is the pull back behind b before the move. With s = 0
  // this is the plain cubic.
  return c * t * t * ((s + 1) * t - s) + b;
}
double Back::easeOutWith(double t, double b, double c, double d, double s) {
  t = t / d - 1;
  return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double Back::easeInOutWith(double t, double b, double c, double d, double s) {
  // Each half covers only c / 2, so s is raised to keep the swing in proportion to the whole
  // change. For s = 1.70158 both this and easeInWith swing out by about a tenth of c.
  s *= 1.525;
  t /= d / 2;
  if (t < 1) return c / 2 * (t * t * ((s + 1) * t - s)) + b;
  t -= 2;
  return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}
double Back::easeIn(double t, double b, double c, double d) { return easeInWith(t, b, c, d, kOvershoot); }
double Back::easeOut(double t, double b, double c, double d) { return easeOutWith(t, b, c, d, kOvershoot); }
double Back::easeInOut(double t, double b, double c, double d) { return easeInOutWith(t, b, c, d, kOvershoot); }

// ---- Elastic ----
namespace {
// The phase shift for amplitude `a` (adjusted in place) and period `p`.
double elasticShift(double& a, double c, double p) {
  // An amplitude below the change would put asin outside its domain, so it is replaced by c
  // itself, sign included. Zero and NaN take this branch too, which also avoids dividing by zero.
  // The shift of p / 4 then makes the sine start at -1.
  if (!(a > 0) || a < std::abs(c)) {
    a = c;
    return p / 4;
  }
  return p / (2 * kPi) * std::asin(c / a);
}
}  // namespace

double Elastic::easeInWith(double t, double b, double c, double d, double a, double p) {
  // Both ends are returned directly, because the decaying power is still 2^-10 at the far end and
  // would leave a small remainder.
  if (t == 0) return b;
  t /= d;
  if (t == 1) return b + c;
  // The period is in the units of d, not a fraction of it, which is why the sine below uses t * d.
  if (!(p > 0)) p = d * 0.3;
  double s = elasticShift(a, c, p);
  t -= 1;
  return -(a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}
double Elastic::easeOutWith(double t, double b, double c, double d, double a, double p) {
  if (t == 0) return b;
  t /= d;
  if (t == 1) return b + c;
  if (!(p > 0)) p = d * 0.3;
  double s = elasticShift(a, c, p);
  return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}
double Elastic::easeInOutWith(double t, double b, double c, double d, double a, double p) {
  if (t == 0) return b;
  t /= d / 2;
  if (t == 2) return b + c;
  // Half as long again as the default of the one-way curves, since time here runs to 2 over the
  // duration.
  if (!(p > 0)) p = d * (0.3 * 1.5);
  double s = elasticShift(a, c, p);
  t -= 1;
  // The halves meet at t = 0: the sine term equals -c there, so both formulas give b + c / 2.
  if (t < 0) return -0.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
  return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) * 0.5 + c + b;
}
double Elastic::easeIn(double t, double b, double c, double d) { return easeInWith(t, b, c, d, 0, 0); }
double Elastic::easeOut(double t, double b, double c, double d) { return easeOutWith(t, b, c, d, 0, 0); }
double Elastic::easeInOut(double t, double b, double c, double d) { return easeInOutWith(t, b, c, d, 0, 0); }

// ---- Bounce ----
double Bounce::easeOut(double t, double b, double c, double d) {
  t /= d;
  // 7.5625 is 2.75 squared, so this parabola reaches exactly c at t = 1 / 2.75. Each later arc is
  // the same parabola centred between two hits and raised to touch c at both: the second has
  // half-width 0.5 / 2.75, which adds 0.25 to its 0.75. Changing one constant alone opens a jump
  // between arcs.
  if (t < 1 / 2.75) return c * (7.5625 * t * t) + b;
  if (t < 2 / 2.75) {
    t -= 1.5 / 2.75;
    return c * (7.5625 * t * t + 0.75) + b;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return c * (7.5625 * t * t + 0.9375) + b;
  }
  t -= 2.625 / 2.75;
  return c * (7.5625 * t * t + 0.984375) + b;
}
// Bounce.easeOut run backwards in time and subtracted from c. The start is passed as 0 and b added
// once at the end, so that it is not subtracted as well.
double Bounce::easeIn(double t, double b, double c, double d) { return c - easeOut(d - t, 0, c, d) + b; }
double Bounce::easeInOut(double t, double b, double c, double d) {
  // Each half runs a full curve at double speed and half height; b stays outside because the
  // halving would scale it too.
  if (t < d / 2) return easeIn(t * 2, 0, c, d) * 0.5 + b;
  return easeOut(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
}

}  // namespace ease

// ---- Eases as values ----

namespace {

using Extended = std::function<double(const ValueList&)>;

// A missing argument reads as 0 instead of running past the list.
double num(const ValueList& args, size_t i) { return i < args.size() ? args[i].toNumber() : 0.0; }
bool given(const ValueList& args, size_t i) { return i < args.size() && !args[i].isNullish(); }

struct EaseTables {
  // The transparent comparator lets easeValue search with a string_view without building a string.
  std::map<std::string, Value, std::less<>> byName;
  std::unordered_map<EaseFunction, Value> byFunction;
  std::unordered_map<const Function*, EaseFunction> functionOf;

  // A Value calling `fn`, or `extended` when extra arguments are given.
  Value make(const std::string& name, EaseFunction fn, Extended extended) {
    // The first Value made for a function is the one returned from then on, whatever name or
    // extended form comes later. Value identity and the reverse lookup both rest on this.
    auto it = byFunction.find(fn);
    if (it != byFunction.end()) return it->second;
    Value v = Value::function(name, [fn, extended](const ValueList& args) -> Value {
      // The fifth argument alone decides. To set only an elastic period, pass 0 as the amplitude,
      // since a null there selects the plain function.
      if (extended && given(args, 4)) return Value(extended(args));
      return Value(fn(num(args, 0), num(args, 1), num(args, 2), num(args, 3)));
    });
    byFunction.emplace(fn, v);
    functionOf.emplace(v.asFunction().get(), fn);
    return v;
  }

  void add(const std::string& name, EaseFunction fn, Extended extended = nullptr) {
    byName.emplace(name, make(name, fn, std::move(extended)));
  }

  EaseTables() {
    using namespace ease;
    add("Linear.easeNone", &Linear::easeNone);
    add("Linear.easeIn", &Linear::easeIn);
    add("Linear.easeOut", &Linear::easeOut);
    add("Linear.easeInOut", &Linear::easeInOut);
// Builds the script name from the class name by stringizing. Linear, Back and Elastic are added by
// hand, having an extra function or extended forms.
#define MOSSGATE_ADD_FAMILY(Name)               \
  add(#Name ".easeIn", &Name::easeIn);          \
  add(#Name ".easeOut", &Name::easeOut);        \
  add(#Name ".easeInOut", &Name::easeInOut);
    MOSSGATE_ADD_FAMILY(Quad)
    MOSSGATE_ADD_FAMILY(Cubic)
    MOSSGATE_ADD_FAMILY(Quart)
    MOSSGATE_ADD_FAMILY(Quint)
    MOSSGATE_ADD_FAMILY(Sine)
    MOSSGATE_ADD_FAMILY(Expo)
    MOSSGATE_ADD_FAMILY(Circ)
    MOSSGATE_ADD_FAMILY(Bounce)
#undef MOSSGATE_ADD_FAMILY
    // Strong is Quint under another name: the same function values.
    byName.emplace("Strong.easeIn", byName.at("Quint.easeIn"));
    // Sharing the Value means easeFunctionOf reports the Quint function for a Strong ease.
    byName.emplace("Strong.easeOut", byName.at("Quint.easeOut"));
    byName.emplace("Strong.easeInOut", byName.at("Quint.easeInOut"));

    auto back = [](double (*with)(double, double, double, double, double)) -> Extended {
      return [with](const ValueList& a) { return with(num(a, 0), num(a, 1), num(a, 2), num(a, 3), num(a, 4)); };
    };
    add("Back.easeIn", &Back::easeIn, back(&Back::easeInWith));
    add("Back.easeOut", &Back::easeOut, back(&Back::easeOutWith));
    add("Back.easeInOut", &Back::easeInOut, back(&Back::easeInOutWith));

    auto elastic = [](double (*with)(double, double, double, double, double, double)) -> Extended {
      return [with](const ValueList& a) {
        // An absent or null period becomes 0, which the called function replaces with its default
        // share of d.
        return with(num(a, 0), num(a, 1), num(a, 2), num(a, 3), num(a, 4), given(a, 5) ? num(a, 5) : 0.0);
      };
    };
    add("Elastic.easeIn", &Elastic::easeIn, elastic(&Elastic::easeInWith));
    add("Elastic.easeOut", &Elastic::easeOut, elastic(&Elastic::easeOutWith));
    add("Elastic.easeInOut", &Elastic::easeInOut, elastic(&Elastic::easeInOutWith));
  }
};

EaseTables& tables() {
  static EaseTables t;
  return t;
}

}  // namespace

Value easeValue(std::string_view name) {
  auto& t = tables();
  auto it = t.byName.find(name);
  // Names match exactly, case included, and an unknown one throws instead of falling back to a
  // default ease.
  if (it == t.byName.end())
    throw ReferenceError("Error #1065: Variable " + std::string(name) + " is not defined.", 1065);
  return it->second;
}

Value easeValue(EaseFunction fn) {
  if (!fn) return Value::null();
  // A function from the tables gives back its named Value with any extended form; another one is
  // wrapped as "ease" and remembered.
  return tables().make("ease", fn, nullptr);
}

EaseFunction easeFunctionOf(const Value& v) {
  if (!v.isFunction()) return nullptr;
  auto& t = tables();
  // Matches by the address of the function object, so a different function with the same behaviour
  // yields nullptr.
  auto it = t.functionOf.find(v.asFunction().get());
  return it == t.functionOf.end() ? nullptr : it->second;
}

}  // namespace flash::tween
