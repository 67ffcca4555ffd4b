#pragma once
// The device services, sharing and purchase on the ads' phone-sized runtime
// (AdsFixture): their wiring installed, the version "1.0", English, and
// helpers to play the extensions, read what they show and start the
// adapters the way the start queue does.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "monetisation/GameRateMe.h"
#include "monetisation/ServicesWiring.h"
#include "monetisation/ane/BaseANE.h"
#include "monetisation/ane/MMGIOSIAP.h"
#include "monetisation/ane/ZARSocial.h"
#include "platform/core/Json.h"
#include "platform/display/Stage.h"
#include "platform/native/NativeDialog.h"
#include "platform/net/NavigateToURL.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameResourceManager.h"
#include "shell/ui/Loading.h"
#include "tests/monetisation/AdsFixture.h"

namespace mossgate::testing {

class ServicesFixture : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    quillhaven::core::resetServices();
    quillhaven::core::GameInfo::versionNumber = Value("1.0");
    quillhaven::core::GameInfo::isChineseLanguage = false;
    config().appStoreId = "1000000001";
    config().rateMeEnabled = false;
    config().localNotifications = true;
    flash::net::clearNavigatedURLs();
    // The library, for the loading indicator's panel.
    quillhaven::core::GameResourceManager::setConfig({});
    quillhaven::core::GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    quillhaven::core::installServices();
  }
  void TearDown() override {
    quillhaven::core::Loading::instance().hideLoading();
    quillhaven::core::resetServices();
    flash::net::clearNavigatedURLs();
    quillhaven::core::GameResourceManager::reset();
    quillhaven::core::GameResourceManager::setConfig(quillhaven::core::GameResourceManager::defaultConfig());
    AdsFixture::TearDown();
  }

  // Forgets the analytics hits so far.
  static void clearHits() {
    native::analytics::GAnalytics::reset();
    quillhaven::core::GameUtils::reset();
  }
  static Value command(const std::string& name, const Value& params = Value::null()) {
    return quillhaven::core::GameOpenAPI::instance()->handleCommand(name, params);
  }
  // A function that records the text of its first argument into `into`.
  static Value recorder(std::vector<std::string>& into) {
    return Value::function("handler", [&into](const flash::ValueList& args) {
      into.push_back(args.empty() ? "(none)" : args[0].toString());
      return Value();
    });
  }
  // The dialog on the native layer, or null.
  static std::shared_ptr<native::NativeDialog> dialog() {
    auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
    return layer ? std::dynamic_pointer_cast<native::NativeDialog>(layer->getChildByName(native::NativeDialog::NAME))
                 : nullptr;
  }
  static void tapAt(double x, double y) {
    flash::runtime::Player::instance().mouseDown(x, y);
    flash::runtime::Player::instance().mouseUp(x, y);
  }
  // A tap on the dialog's button ("yesBtn" or "noBtn"), then a turn for the answer.
  static void press(const char* button) {
    auto d = dialog();
    ASSERT_TRUE(d) << "no dialog shows";
    auto b = d->getChildByName(button);
    ASSERT_TRUE(b) << "the dialog has no " << button;
    auto bounds = b->getBounds(b->stageRaw());
    tapAt(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
    advance(1);
  }
  // The device services made and started, as the game manager and the queue do.
  static std::shared_ptr<quillhaven::core::ane::BaseANE> startDevice() {
    auto base = quillhaven::core::ane::BaseANE::instance();
    advance(quillhaven::core::ane::ANEImp::QUEUE_TICK_MS + 1);
    return base;
  }
  // The analytics data of the hits named `event`, as their screen labels.
  static std::vector<std::string> labels(const std::string& event) {
    std::vector<std::string> out;
    for (const auto& h : native::analytics::GAnalytics::hits()) {
      const std::string screen = h["screen"];
      if (screen.rfind("/" + event + "/", 0) == 0 && h["tracker"] == "UA-GAME")
        out.push_back(screen.substr(event.size() + 2));
    }
    return out;
  }
};

}  // namespace mossgate::testing
