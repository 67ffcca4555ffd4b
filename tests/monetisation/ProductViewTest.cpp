// Store pages inside the application: with a store that can show them, the
// rate-me prompt's "Rate Now", a row of the in-game store and the command
// for an app's page show the store's product view (a card over the stage
// naming the app id, closed with its button) instead of leaving the game;
// without one they open the store's web page as before. While the card
// shows, the back key closes it and does nothing else.

#include <gtest/gtest.h>

#include <functional>

#include "modules/appstore/StoreLinks.h"
#include "platform/native/PurchaseStandIn.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "shell/GameSystemManager.h"
#include "shell/ui/NotificationLabel.h"
#include "tests/monetisation/ServicesFixture.h"

namespace mossgate::testing {
namespace {

using quillhaven::core::GameOpenAPI;
using quillhaven::core::GameRateMe;

// Drives three ways of opening a store page through the real services and a scripted or
// unsupported purchase extension, then reads the outcome from the extension's call log, the list
// of navigated URLs and the stage's native layer. The fixture adds a lookup of the card, which
// both tests repeat after each step. Services, extension and shell objects are shared state that
// outlives a loop pass, so each pass resets them first, then scripts the store, and opens the page
// last.
class ProductViewTest : public ServicesFixture {
 protected:
  static std::shared_ptr<native::NativeDialog> productView() {
    auto layer = flash::runtime::Player::instance().stage()->nativeLayerRaw();
    // Null covers three situations alike: no native layer yet, no child of that name, or a child
    // that is not a NativeDialog.
    return layer ? std::dynamic_pointer_cast<native::NativeDialog>(
                       layer->getChildByName(native::storekit::PurchaseStandIn::PRODUCT_VIEW_NAME))
                 : nullptr;
  }
};

TEST_F(ProductViewTest, StorePagesShowInTheProductViewWhenTheStoreHasOne) {
  struct Entry {
    const char* what;
    std::string appId;
    std::function<void()> open;
  } entries[] = {
      {"rate-me's Rate Now", "1000000001",
       [] {
         GameRateMe::init();
         // The answer goes straight to the result handler, so no prompt has to be on screen or
         // tapped.
         GameRateMe::instance()->onRateMeResult("Rate Now");
       }},
      {"a row of the in-game store", "1000000002",
       [] {
         quillhaven::modules::appstore::GameItemModel game;
         game.name = "Lantern Lane";
         game.id = "1000000002";
         quillhaven::modules::appstore::StoreLinks::openGame(game, "AppStore2_ShowApp", true);
       }},
      {"the command for an app's page", "1000000003",
       [] { command(GameOpenAPI::SHOW_APP_DETAIL, Value::object({{"id", Value("1000000003")}})); }},
  };
  // Two store states times three entries give six passes; `what` names the pass in a failure
  // message.
  for (const bool scripted : {true, false}) {
    for (const auto& e : entries) {
      const std::string what = std::string(e.what) + (scripted ? ", scripted store" : ", unsupported store");
      quillhaven::core::resetServices();
      native::NativeExtensions::reset();
      flash::net::clearNavigatedURLs();
      // Skipped for the unsupported passes: the extension then stays as the reset left it, and the
      // availability check answers false.
      if (scripted) ServicesFixture::scripted("purchase", 500);
      e.open();
      // The 500 given to the scripted store is not waited for, so the card must be up after a
      // single step.
      advance(1);
      const auto checks = calls("purchase", "isProductViewAvailable");
      // Fatal because checks[0] is read next; exactly one also shows that the store is asked once
      // per page.
      ASSERT_EQ(checks.size(), 1u) << what;
      EXPECT_EQ(checks[0]["result"], scripted) << what;
      const auto shown = calls("purchase", "displayProductView");
      auto view = productView();
      if (scripted) {
        EXPECT_TRUE(flash::net::navigatedURLs().empty()) << what << ": the game is not left";
        ASSERT_EQ(shown.size(), 1u) << what;
        EXPECT_EQ(shown[0]["args"], nlohmann::json::array({e.appId})) << what;
        ASSERT_TRUE(view) << what;
        EXPECT_NE(view->message().find(e.appId), std::string::npos) << view->message();
        EXPECT_EQ(view->yesLabel(), "Close");
        // The card takes the taps; its button closes it.
        auto button = view->getChildByName(native::NativeDialog::YES_NAME);
        ASSERT_TRUE(button);
        auto bounds = button->getBounds(button->stageRaw());
        // The centre of the button in stage coordinates: with x 100 and width 80 the tap lands at
        // x 140.
        tapAt(bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
        advance(1);
        // Looked up again, since `view` still holds the dialog and would stay non-null after it
        // left the layer.
        EXPECT_FALSE(productView()) << what << ": closed";
      } else {
        EXPECT_TRUE(shown.empty()) << what;
        EXPECT_FALSE(view) << what;
        // Comparing the whole list also catches a page opened twice; for the first entry the
        // address ends in id1000000001.
        EXPECT_EQ(flash::net::navigatedURLs(), std::vector<std::string>{"https://apps.apple.com/app/id" + e.appId})
            << what;
      }
    }
  }
}

TEST_F(ProductViewTest, TheBackKeyClosesTheCardFirst) {
  struct Case {
    const char* what;
    bool exitAdReady;
    const char* secondBack;  // what the next back key does, with the card gone
  } cases[] = {
      {"no exit ad", false, "the exit prompt"},
      {"an exit ad ready", true, "the exit ad"},
  };
  for (const auto& c : cases) {
    quillhaven::core::resetServices();
    native::NativeExtensions::reset();
    // A toast left open by the first case would make whatShows report the exit prompt too early in
    // the second.
    quillhaven::core::NotificationLabel::reset();
    flash::desktop::NativeApplication::nativeApplication()->reset();
    quillhaven::core::GameSystemManager::reset();
    quillhaven::core::GameSystemManager::init();
    int exitAdShown = 0;
    quillhaven::core::ShellHooks::exitAdReady = [&c] { return c.exitAdReady; };
    quillhaven::core::ShellHooks::showExitAd = [&exitAdShown] { ++exitAdShown; };
    const auto back = [] {
      flash::runtime::Player::instance().keyDown(flash::ui::Keyboard::BACK);
      flash::runtime::Player::instance().keyUp(flash::ui::Keyboard::BACK);
      advance(1);
    };
    // The ad counter is tested first and wins over an open toast. A toast with any other text
    // counts as "nothing".
    const auto whatShows = [&exitAdShown] {
      auto& toast = quillhaven::core::NotificationLabel::instance();
      if (exitAdShown) return std::string("the exit ad");
      if (toast.isOpen() && toast.value().toString() == quillhaven::core::GameSystemManager::EXIT_PROMPT())
        return std::string("the exit prompt");
      return std::string("nothing");
    };
    ServicesFixture::scripted("purchase", 500);
    command(GameOpenAPI::SHOW_APP_DETAIL, Value::object({{"id", Value("1000000003")}}));
    advance(1);
    ASSERT_TRUE(productView()) << c.what;
    back();
    EXPECT_FALSE(productView()) << c.what << ": the card is closed";
    // The counter is still 0 and no prompt is open, so whatever shows after the next press comes
    // from that press alone.
    EXPECT_EQ(whatShows(), "nothing") << c.what;
    EXPECT_FALSE(flash::runtime::Player::instance().exitRequested()) << c.what;
    back();
    // With an ad ready the hook raises the counter from 0 to 1, giving "the exit ad"; otherwise
    // the toast must hold the prompt's text.
    EXPECT_EQ(whatShows(), c.secondBack) << c.what;
    // Even the second press must not request the exit yet.
    EXPECT_FALSE(flash::runtime::Player::instance().exitRequested()) << c.what;
  }
  quillhaven::core::GameSystemManager::reset();
  quillhaven::core::NotificationLabel::reset();
  flash::desktop::NativeApplication::nativeApplication()->reset();
}

}  // namespace
}  // namespace mossgate::testing
