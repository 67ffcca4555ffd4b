#pragma once
// The game's state record: every fact of the current play-through that must
// outlive a scene. Static fields only; read and written by name as well,
// including names built while the game runs. Never saved.

#include <string_view>

#include "platform/core/Value.h"

namespace Mossgate_fla {

class Var {
 public:
  Var() = delete;

  static bool Pause, symbolSeen, lockOpen1, paper1Taken, stickTaken, stickHitted;
  static bool bagTaken, numberSeen, lockOpen2, hammerTaken, hammerHitted, lockOpen3;
  static bool paper2Taken, rockClick1, lensTaken, lensHitted, lockOpen4, paper3Taken;
  static bool rockClick2, filmTaken, filmClick, lockOpen5, paper4Taken, paper1Hitted;
  static bool paper2Hitted, paper3Hitted, paper4Hitted, lockOpen6, dia1Taken, fourSeen;
  static bool oneSeen, eightSeen, threeSeen, lockOpen7, dia2Taken, stumClick;
  static bool dia3Taken, ground1Click, dia4Taken, ground2Click, dia5Taken, dia1Hitted;
  static bool dia2Hitted, dia3Hitted, dia4Hitted, dia5Hitted, knifeTaken, knifeHitted;
  static bool keyTaken, keyHitted;

  static double gameScore, cframe, hittedNum1, hittedNum2;

  // Back to the state at program start: every flag false, every number 0.
  static void resetVar();

  // The field of that name; undefined for a name that names no field.
  static flash::Value get(std::string_view name);
  // Writes the field of that name, converting as the field's type does.
  // Throws ReferenceError for a name that names no field.
  static void set(std::string_view name, const flash::Value& value);
  static bool has(std::string_view name);
};

}  // namespace Mossgate_fla
