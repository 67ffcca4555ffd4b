// The on-screen keys of the README's example record
// (tests/fixtures/input/record.json) over the screens the record shows them
// on (the title, the instructions, the end; in the rooms it hides them): in
// the window of the desktop device, where the example runs, and on the
// iPads none of them lies over the title's play or "More games" button, the
// instructions' "Next" or the end's "Play again" or "More games". (The
// phones' keys are larger: a row of three at the bottom left reaches the
// play button's left edge there, which no key list of three or more avoids.)

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/system/DeviceProfile.h"
#include "platform/utils/Scheduler.h"
#include "shell/CallLater.h"
#include "shell/GameResourceManager.h"
#include "shell/keyboard/GameKeyboard.h"
#include "shell/keyboard/KeyItem.h"
#include "shell/keyboard/KeyUpDelayManager.h"
#include "tests/game/GameFixture.h"

using flash::system::DeviceProfile;
using quillhaven::core::CallLater;
using quillhaven::core::GameInfo;
using quillhaven::core::GameResourceManager;
using quillhaven::core::keyboard::GameKeyboard;
using quillhaven::core::keyboard::KeyUpDelayManager;

namespace {

// The record's two key lists, upper case as the game manager hands them on.
std::vector<std::vector<std::string>> exampleKeys() {
  std::ifstream in(std::string(MOSSGATE_SOURCE_DIR) + "/tests/fixtures/input/record.json");
  const auto record = nlohmann::json::parse(in);
  std::vector<std::vector<std::string>> blocks;
  for (const auto& block : record.at("keyboardKeys")) {
    blocks.emplace_back();
    for (std::string key : block) {
      for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      blocks.back().push_back(key);
    }
  }
  return blocks;
}

bool overlap(const flash::geom::Rectangle& a, const flash::geom::Rectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

class TitleKeys : public mossgate::testing::GameFixture {
 protected:
  void TearDown() override {
    keyboard.reset();
    KeyUpDelayManager::reset();
    CallLater::reset();
    GameResourceManager::setConfig(GameResourceManager::defaultConfig());
    DeviceProfile::named("desktop").apply();
    GameFixture::TearDown();
  }
  std::shared_ptr<GameKeyboard> keyboard;
};

TEST_F(TitleKeys, TheExampleRecordsKeysLeaveTheButtonsOfTheScreensTheyShowOnFree) {
  const auto blocks = exampleKeys();
  ASSERT_EQ(blocks.size(), 2u);
  auto stage = player().stage();
  std::vector<std::pair<std::string, flash::geom::Rectangle>> buttons;
  const auto button = [&](const std::string& screen, const std::string& name) {
    const auto at = root->child<DisplayObject>(name)->getBounds(stage.get());
    ASSERT_GT(at.width, 0) << screen << " " << name;
    buttons.emplace_back(screen + " " + name, at);
  };
  show("start");
  for (int i = 0; i < 600 && !root->child<DisplayObject>("playbtn")->visible(); ++i) player().runFrames(1);
  button("the title's", "playbtn");
  button("the title's", "moregames");
  show("inst");
  player().runFrames(1);
  button("the instructions'", "nextbtn");
  startPlay();
  root->gover_fun();
  for (int i = 0; i < 300 && root->currentLabel() != "gover"; ++i) player().runFrames(1);
  ASSERT_EQ(root->currentLabel(), "gover");
  advance(1000);
  button("the end's", "playAgain");
  button("the end's", "moregames");

  for (const char* device : {"desktop", "ipad", "ipad-retina"}) {
    SCOPED_TRACE(device);
    const auto profile = DeviceProfile::named(device);
    profile.apply();
    stage->setScreenSize(profile.screenWidth, profile.screenHeight);
    GameInfo::reset();
    GameInfo::init(stage, "landscape", "showAll");
    GameResourceManager::reset();
    GameResourceManager::setConfig({});
    GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_TRUE(GameResourceManager::instance().isLoaded());

    if (keyboard) stage->removeChild(keyboard);
    keyboard = std::make_shared<GameKeyboard>(true);
    for (const auto& key : blocks[0]) keyboard->addLeftKey(key);
    for (const auto& key : blocks[1]) keyboard->addRightKey(key);
    stage->addChild(keyboard);
    player().runFrames(3);

    int keys = 0;
    for (auto* block : {&keyboard->leftKeys(), &keyboard->rightKeys()})
      for (const auto& key : *block) {
        ++keys;
        const auto at = key->getBounds(stage.get());
        ASSERT_GT(at.width, 0) << key->key();
        for (const auto& [which, place] : buttons) EXPECT_FALSE(overlap(at, place)) << key->key() << " over " << which;
      }
    EXPECT_EQ(keys, 4);
  }
}

}  // namespace
