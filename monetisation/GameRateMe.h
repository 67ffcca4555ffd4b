#pragma once
// The rate-me prompt: at fixed launches of each application version it asks
// the player, through a two-button native alert, to rate the game in the
// store. Launches are counted per version in the encrypted store; "Rate Now"
// opens the store page and ends the asking for that version; any other
// answer is remembered by its day.
//
// The device services start it once per launch (init), so the prompt shows
// on the 2nd, 5th and 10th launch of a version on which the check ran,
// until the player agrees; a refusal does not stop a later one of those
// launches from asking, even on the same day.
//
// Persisted (secure), each key suffixed with the version number:
//   "RateMe_Done_"        true once the player agreed
//   "RateMe_RunTimes_"    the checks made for this version
//   "RateMe_DeclineDay_"  the day number (UTC days since 1970) of the last refusal

#include <memory>
#include <string>

namespace quillhaven::core {

class GameRateMe {
 public:
  static constexpr const char* DONE_KEY = "RateMe_Done_";
  static constexpr const char* RUN_TIMES_KEY = "RateMe_RunTimes_";
  static constexpr const char* DECLINE_DAY_KEY = "RateMe_DeclineDay_";
  static constexpr double kDayMs = 86400000;

  // Makes the instance and runs the check once; later calls do nothing.
  static void init();
  static GameRateMe* instance() { return _instance.get(); }
  // Drops the instance (a fresh runtime, or a test).
  static void reset();

  GameRateMe();

  // Shows the prompt when this check is one that asks (always when forced);
  // whether it showed it.
  bool checkRateMe(bool force = false);
  void showRateMe();
  void onRateMeResult(const std::string& label);
  void openRatePage();

  int checkCount = 0;
  std::string appID;
  std::string title, message, rateLabel, laterLabel;

 private:
  static std::string key(const char* prefix);
  static inline std::unique_ptr<GameRateMe> _instance;
};

}  // namespace quillhaven::core
