/*
 * Defines the storage for the game's state fields and a table pairing each field's name with its
 * address. Access by name goes through one lookup in that table, and the reset walks the same
 * rows, so the table decides what can be reached by name and what a reset clears. Code may also
 * write a field directly or through a pointer; both routes reach the same storage, so there is no
 * second copy to keep in step. A new field needs a declaration, a definition and a table row.
 */
#include "game/Var.h"

#include <string>
#include <variant>

#include "platform/core/Error.h"

namespace Mossgate_fla {

bool Var::Pause = false;
bool Var::symbolSeen = false;
// The lockOpen flags are set through a pointer by CodeLockClip::check_fun when the right code is
// in, and read by its frame1, so that a lock opened earlier starts in its open state.
bool Var::lockOpen1 = false;
bool Var::paper1Taken = false;
bool Var::stickTaken = false;
bool Var::stickHitted = false;
bool Var::bagTaken = false;
bool Var::numberSeen = false;
bool Var::lockOpen2 = false;
bool Var::hammerTaken = false;
bool Var::hammerHitted = false;
bool Var::lockOpen3 = false;
bool Var::paper2Taken = false;
bool Var::rockClick1 = false;
bool Var::lensTaken = false;
bool Var::lensHitted = false;
bool Var::lockOpen4 = false;
bool Var::paper3Taken = false;
bool Var::rockClick2 = false;
bool Var::filmTaken = false;
bool Var::filmClick = false;
bool Var::lockOpen5 = false;
bool Var::paper4Taken = false;
bool Var::paper1Hitted = false;
bool Var::paper2Hitted = false;
bool Var::paper3Hitted = false;
bool Var::paper4Hitted = false;
bool Var::lockOpen6 = false;
bool Var::dia1Taken = false;
bool Var::fourSeen = false;
bool Var::oneSeen = false;
bool Var::eightSeen = false;
bool Var::threeSeen = false;
bool Var::lockOpen7 = false;
bool Var::dia2Taken = false;
bool Var::stumClick = false;
bool Var::dia3Taken = false;
bool Var::ground1Click = false;
bool Var::dia4Taken = false;
bool Var::ground2Click = false;
bool Var::dia5Taken = false;
bool Var::dia1Hitted = false;
bool Var::dia2Hitted = false;
bool Var::dia3Hitted = false;
bool Var::dia4Hitted = false;
bool Var::dia5Hitted = false;
bool Var::knifeTaken = false;
bool Var::knifeHitted = false;
bool Var::keyTaken = false;
bool Var::keyHitted = false;
double Var::gameScore = 0;
double Var::cframe = 0;
// The gate of the sixteen-button lock: its code is not compared until this reaches 4.
double Var::hittedNum1 = 0;
double Var::hittedNum2 = 0;

namespace {

using Field = std::variant<bool*, double*>;

struct Entry {
  std::string_view name;
  Field field;
};

// The rows are const but the fields they point to are not, which lets set and resetVar write
// through them. A field without a row would keep its value across resetVar and be unknown to get,
// set and has.
const Entry kFields[] = {
    {"Pause", &Var::Pause},
    {"symbolSeen", &Var::symbolSeen},
    {"lockOpen1", &Var::lockOpen1},
    {"paper1Taken", &Var::paper1Taken},
    {"stickTaken", &Var::stickTaken},
    {"stickHitted", &Var::stickHitted},
    {"bagTaken", &Var::bagTaken},
    {"numberSeen", &Var::numberSeen},
    {"lockOpen2", &Var::lockOpen2},
    {"hammerTaken", &Var::hammerTaken},
    {"hammerHitted", &Var::hammerHitted},
    {"lockOpen3", &Var::lockOpen3},
    {"paper2Taken", &Var::paper2Taken},
    {"rockClick1", &Var::rockClick1},
    {"lensTaken", &Var::lensTaken},
    {"lensHitted", &Var::lensHitted},
    {"lockOpen4", &Var::lockOpen4},
    {"paper3Taken", &Var::paper3Taken},
    {"rockClick2", &Var::rockClick2},
    {"filmTaken", &Var::filmTaken},
    {"filmClick", &Var::filmClick},
    {"lockOpen5", &Var::lockOpen5},
    {"paper4Taken", &Var::paper4Taken},
    {"paper1Hitted", &Var::paper1Hitted},
    {"paper2Hitted", &Var::paper2Hitted},
    {"paper3Hitted", &Var::paper3Hitted},
    {"paper4Hitted", &Var::paper4Hitted},
    {"lockOpen6", &Var::lockOpen6},
    {"dia1Taken", &Var::dia1Taken},
    {"fourSeen", &Var::fourSeen},
    {"oneSeen", &Var::oneSeen},
    {"eightSeen", &Var::eightSeen},
    {"threeSeen", &Var::threeSeen},
    {"lockOpen7", &Var::lockOpen7},
    {"dia2Taken", &Var::dia2Taken},
    {"stumClick", &Var::stumClick},
    {"dia3Taken", &Var::dia3Taken},
    {"ground1Click", &Var::ground1Click},
    {"dia4Taken", &Var::dia4Taken},
    {"ground2Click", &Var::ground2Click},
    {"dia5Taken", &Var::dia5Taken},
    {"dia1Hitted", &Var::dia1Hitted},
    {"dia2Hitted", &Var::dia2Hitted},
    {"dia3Hitted", &Var::dia3Hitted},
    {"dia4Hitted", &Var::dia4Hitted},
    {"dia5Hitted", &Var::dia5Hitted},
    {"knifeTaken", &Var::knifeTaken},
    {"knifeHitted", &Var::knifeHitted},
    {"keyTaken", &Var::keyTaken},
    {"keyHitted", &Var::keyHitted},
    {"gameScore", &Var::gameScore},
    {"cframe", &Var::cframe},
    {"hittedNum1", &Var::hittedNum1},
    {"hittedNum2", &Var::hittedNum2},
};

// Compares whole names, case included: "lockOpen3" finds its row, "lockopen3" gives null. The
// result points into the static table, so it stays valid after the call.
const Entry* find(std::string_view name) {
  for (const auto& e : kFields)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

void Var::resetVar() {
  for (const auto& e : kFields) {
    // get_if yields a pointer to the stored pointer, hence the double dereference to reach the
    // flag itself.
    if (auto b = std::get_if<bool*>(&e.field))
      **b = false;
    else
      *std::get<double*>(e.field) = 0;
  }
}

flash::Value Var::get(std::string_view name) {
  const Entry* e = find(name);
  if (!e) return flash::Value();
  if (auto b = std::get_if<bool*>(&e->field)) return flash::Value(**b);
  return flash::Value(*std::get<double*>(e->field));
}

void Var::set(std::string_view name, const flash::Value& value) {
  const Entry* e = find(name);
  // The name is checked before the value is converted, so an unknown name changes no field.
  if (!e)
    throw flash::ReferenceError("Error #1056: Cannot create property " + std::string(name) + " on Mossgate_fla.Var.", 1056);
  if (auto b = std::get_if<bool*>(&e->field))
    **b = value.toBoolean();
  else
    *std::get<double*>(e->field) = value.toNumber();
}

bool Var::has(std::string_view name) { return find(name) != nullptr; }

}  // namespace Mossgate_fla
