/*
 * Decides at each check whether to ask for a rating, shows the alert, and stores the answer. The
 * stored run count and done flag outlast the run, while a second counter lives only in the
 * instance. The alert's answer comes back through the static instance, so the instance must exist
 * before a prompt is shown.
 */
#include "monetisation/GameRateMe.h"

#include <cmath>

#include "monetisation/ane/BaseANE.h"
#include "platform/core/Value.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameInfo.h"
#include "shell/GameManager.h"
#include "shell/GameUtils.h"

namespace quillhaven::core {

using flash::Value;

void GameRateMe::init() {
  if (_instance) return;
  // Set before the check, since the check may show the alert, whose handler looks for this
  // pointer.
  _instance = std::make_unique<GameRateMe>();
  _instance->checkRateMe(false);
}

void GameRateMe::reset() { _instance.reset(); }

GameRateMe::GameRateMe() {
  const auto& id = GameConfig::instance().appStoreId;
  appID = id ? *id : std::string();
  if (GameInfo::isChineseLanguage) {
    title = "喜欢这个游戏？";
    message = "那麻烦帮我们评分下吧，亲~~";
    rateLabel = "去评分";
    laterLabel = "下次再说";
  } else {
    title = "Love This Game?";
    message = "Please rate me on the App Store";
    rateLabel = "Rate Now";
    laterLabel = "Not Yet";
  }
}

// The version is part of the key, so a new version starts with no done flag, no run count and no
// refusal day.
std::string GameRateMe::key(const char* prefix) { return prefix + GameInfo::versionNumber.toString(); }

bool GameRateMe::checkRateMe(bool force) {
  if (force) {
    // A forced prompt ignores the done flag and does not count as a run.
    showRateMe();
    return true;
  }
  // Only a stored boolean true ends the asking; a missing value or one of another type does not.
  if (GameIO::load(key(DONE_KEY), true).strictEquals(Value(true))) return false;
  const int runTimes = GameIO::load(key(RUN_TIMES_KEY), true).toInt() + 1;
  // Saved before the prompt, so the run counts whatever the player answers.
  GameIO::save(key(RUN_TIMES_KEY), Value(runTimes), true);
  if (runTimes == 2 || runTimes == 5 || runTimes == 10) {
    showRateMe();
    return true;
  }
  const int declineDay = GameIO::load(key(DECLINE_DAY_KEY), true).toInt();
  const int today = static_cast<int>(std::floor(GameManager::now() / kDayMs));
  // A refusal today stops the check before the counter below is raised, so such checks are not
  // counted.
  if (declineDay == today) return false;
  ++checkCount;
  // Reached only by repeated checks in one run. With a stored run count of 5, three checks make it
  // 6, 7 and 8, and the third one asks because checkCount is then 3.
  if (checkCount == 3 || checkCount == 10) {
    showRateMe();
    return true;
  }
  return false;
}

void GameRateMe::showRateMe() {
  GameUtils::sendEvent("Game_ShowRateMe", Value::object({{"platfromID", Value(appID)}}));
  ane::BaseANE::instance()->alert(title, message, rateLabel, laterLabel,
                                  Value::function("onRateMeResult", [](const flash::ValueList& args) -> Value {
                                    // Goes through the static pointer and not a captured this, so
                                    // an answer arriving after reset is dropped. An answer without
                                    // arguments becomes an empty label, which counts as a refusal.
                                    if (_instance) _instance->onRateMeResult(args.empty() ? "" : args[0].toString());
                                    return Value();
                                  }));
}

void GameRateMe::onRateMeResult(const std::string& label) {
  GameUtils::sendEvent("Game_RateMeResult", Value::object({{"result", Value(label == rateLabel)}}));
  // The button is known by its text alone, so the two labels must differ and must not change while
  // the alert is open.
  if (label == rateLabel) {
    openRatePage();
    GameIO::save(key(DONE_KEY), Value(true), true);
  } else {
    GameIO::save(key(DECLINE_DAY_KEY), Value(static_cast<int>(std::floor(GameManager::now() / kDayMs))), true);
  }
}

void GameRateMe::openRatePage() { GameUtils::openAppDetail(appID); }

}  // namespace quillhaven::core
