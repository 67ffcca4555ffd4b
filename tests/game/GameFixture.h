#pragma once
// The game's real movie on a fresh runtime, for tests that play it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "assets/Libraries.h"
#include "game/MainTimeline.h"
#include "game/Var.h"
#include "game/clips/GameClips.h"
#include "platform/display/Stage.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/library/LibraryLoader.h"
#include "platform/media/SoundMixer.h"
#include "platform/runtime/Player.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"

namespace mossgate::testing {

class GameFixture : public ::testing::Test {
 protected:
  using MovieClip = flash::display::MovieClip;
  using DisplayObject = flash::display::DisplayObject;

  void SetUp() override {
    auto& player = flash::runtime::Player::instance();
    player.reset({700, 480, 30, 0, 0});
    quillhaven::core::GameInfo::reset();
    quillhaven::core::GameConfig::useNoRecord();
    quillhaven::core::GameResourceManager::reset();
    flash::media::SoundMixer::reset();
    Mossgate_fla::Var::resetVar();
    flash::display::SymbolRegistry::instance().clear();
    flash::library::LibraryLoader::load(mossgate::assets::gameLibrary());
    Mossgate_fla::registerGameClips();
    root = std::make_shared<Mossgate_fla::MainTimeline>();
    player.setRoot(root);
    player.runFrames(1);
  }
  void TearDown() override {
    // The game's scripts ran without an error that nobody caught.
    EXPECT_TRUE(player().uncaughtLog().empty()) << player().uncaughtLog().front();
    Mossgate_fla::Var::resetVar();
    quillhaven::core::GameResourceManager::reset();
    quillhaven::core::GameInfo::reset();
  }

  static flash::runtime::Player& player() { return flash::runtime::Player::instance(); }
  void advance(double ms) { player().advance(ms); }

  // Straight to the start of a play-through, as the instructions' button
  // does, without the fade: frame 4, then Main and scene p1 one ms later.
  void startPlay() {
    for (int i = 0; i < 200 && !root->loadStatus; ++i) player().runFrames(1);
    root->gotoAndStop(flash::Value("init"));
    advance(40);
    ASSERT_EQ(root->currentLabel(), "p1");
  }

  std::shared_ptr<MovieClip> clip(const std::string& name) const { return root->child<MovieClip>(name); }

  // The centre of an object's bounds on the stage.
  static flash::geom::Point centre(const DisplayObject& obj) {
    auto r = obj.getBounds(flash::runtime::Player::instance().stage().get());
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // A press and release at the object's centre, a frame apart, as a player's click.
  void click(const DisplayObject& obj) {
    auto p = centre(obj);
    player().mouseMove(p.x, p.y);
    player().mouseDown(p.x, p.y);
    player().runFrames(1);
    player().mouseUp(p.x, p.y);
    player().runFrames(1);
  }
  void clickAt(double x, double y) {
    player().mouseMove(x, y);
    player().mouseDown(x, y);
    player().runFrames(1);
    player().mouseUp(x, y);
    player().runFrames(1);
  }
  // Drags the object at `from`'s centre onto `to`'s centre.
  void drag(const DisplayObject& from, const DisplayObject& to) {
    auto a = centre(from);
    auto b = centre(to);
    player().mouseMove(a.x, a.y);
    player().mouseDown(a.x, a.y);
    player().runFrames(1);
    for (int i = 1; i <= 5; ++i) {
      player().mouseMove(a.x + (b.x - a.x) * i / 5, a.y + (b.y - a.y) * i / 5);
      player().runFrames(1);
    }
    player().mouseUp(b.x, b.y);
    player().runFrames(1);
  }
  // Goes to a scene as the timeline's own jumps do (no fade).
  void show(const std::string& label) {
    for (int i = 0; i < 200 && !root->loadStatus; ++i) player().runFrames(1);
    root->gotoAndStop(flash::Value(label));
  }

  std::shared_ptr<Mossgate_fla::MainTimeline> root;
};

}  // namespace mossgate::testing
