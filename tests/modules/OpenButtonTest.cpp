// The corner button: where it sits, what a tap opens (the "appWall" page
// first, else the store), the pause around an open module, the store logo it
// shows and the icon that replaces it (pictures only).

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/OpenButton.h"
#include "modules/appstore/AppStoreLogo.h"
#include "modules/appstore/GameList.h"
#include "modules/appstore/InGameAppStore.h"
#include "modules/h5/H5Page.h"
#include "modules/h5/H5PageChannel.h"
#include "modules/h5/H5PagesManager.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/events/MouseEvent.h"
#include "platform/core/Error.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameEvent.h"
#include "shell/GameOpenAPI.h"
#include "shell/GameResourceManager.h"
#include "shell/ui/UIBase.h"
#include "tests/modules/PagesFixture.h"
#include "tests/support/TextFile.h"

namespace {

using flash::events::Event;
using flash::events::Listener;
using quillhaven::core::GameEvent;
using quillhaven::core::GameInfo;
using quillhaven::core::GameOpenAPI;
using quillhaven::core::ShellHooks;
using quillhaven::modules::OpenButton;
using quillhaven::modules::appstore::AppStoreLogo;
using quillhaven::modules::appstore::InGameAppStore;
using quillhaven::modules::h5::H5PageChannel;
using quillhaven::modules::h5::H5PagesManager;

// Runs the corner button with its real modules, served pages and simulated taps. `start` replays
// the shell's start: it serves the list, delivers the remote configuration, requests the channels
// and makes the button. `tap` then presses the button where it is on the stage, and `events`
// records the pause and play events in order. In the module list the page comes at index 0 and the
// store at index 1, and the tests rely on that order.
class OpenButtonTest : public mossgate::testing::PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    quillhaven::core::installModules();
    writeFile("wall.html", page("Wall", {"#[cmd_close]"}));
    // The shell's library, which the logo and the store window are drawn from.
    quillhaven::core::GameResourceManager::reset();
    // The configuration goes in before instance() is first called, since that call is what creates
    // the manager.
    quillhaven::core::GameResourceManager::setConfig({});
    quillhaven::core::GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    // Time zero is long before any date the tests use, so a store that counts days from here with
    // days="0" is not held back.
    config().storeStartDate = std::make_shared<flash::Date>(0);
  }
  // The resource manager is shared by the whole process, so it is dropped here to keep one test's
  // library from reaching the next.
  void TearDown() override {
    PagesFixture::TearDown();
    quillhaven::core::GameResourceManager::reset();
  }
  // The game manager's steps once the remote configuration is in; `more` is
  // more of that configuration (the store's address).
  std::shared_ptr<OpenButton> start(const std::string& list, const std::string& more = "") {
    // Written before the configuration is delivered, because the configuration is what sends the
    // manager to fetch it.
    writeFile("list.json", list);
    remoteLoaded("<html5 url=\"" + url("/list.json") + "\"/>" + more);
    ShellHooks::requestPages(H5PageChannel::MORE_GAMES);
    ShellHooks::requestPages(H5PageChannel::APP_WALL);
    // The hook returns a more general type, so the cast gives the tests access to the button's own
    // methods.
    auto button = std::dynamic_pointer_cast<OpenButton>(ShellHooks::initOpenButton());
    button->addEventListener(GameEvent::TO_PAUSE, Listener::withToken(this, [this](Event&) { events += "pause "; }));
    button->addEventListener(GameEvent::TO_PLAY, Listener::withToken(this, [this](Event&) { events += "play "; }));
    return button;
  }
  // The bounds are taken once, in stage coordinates, so press and release land on the same point
  // even if the button hides or moves in between.
  void tap(const std::shared_ptr<OpenButton>& button) {
    auto b = button->getBounds(stage().get());
    player().mouseDown(b.x + b.width / 2, b.y + b.height / 2);
    player().mouseUp(b.x + b.width / 2, b.y + b.height / 2);
  }
  // One word per event, each followed by a space, so a single comparison checks number and order:
  // "pause play " means exactly one pause and then one play. It is not cleared by `start`.
  std::string events;
};

TEST_F(OpenButtonTest, ATapOpensTheAppWallAndPausesTheGameUntilItCloses) {
  auto button = start("{\"appWall\": {\"url\": \"" + url("/wall.html") + "\"}}");
  EXPECT_FALSE(button->parentRaw()) << "not shown before a module is ready";
  EXPECT_FALSE(ShellHooks::initOpenButton() != button) << "one button";
  EXPECT_EQ(button->moduleList().size(), 2u) << "init twice builds the modules once";
  // The button exists from the start but gets a parent only when a module can be opened, so having
  // a parent is the sign that the wall has loaded.
  ASSERT_TRUE(runUntil([&] { return button->parentRaw() != nullptr; }));
  player().runFrames(2);
  auto page = H5PagesManager::instance()->getChannelPage(H5PageChannel::APP_WALL);
  tap(button);
  EXPECT_TRUE(page->isOpen());
  EXPECT_FALSE(button->visible());
  EXPECT_EQ(events, "pause ");
  EXPECT_FALSE(button->openModule()) << "one module open at a time";
  // Closes the page the way its own content would, by navigating to a command, so the path from
  // the command back to the button is tested too.
  page->view()->navigate("#[cmd_close]");
  EXPECT_FALSE(page->isOpen());
  EXPECT_TRUE(button->visible());
  EXPECT_EQ(events, "pause play ");
  // The button is visible again at once but fades in, so its full alpha is checked only after the
  // clock has moved on.
  player().advance(400);
  EXPECT_EQ(button->alpha(), 1) << "faded back in";
  EXPECT_THROW(OpenButton(), flash::Error);
}

// With the page not ready the store opens, over the paused game; with both
// ready the page wins.
TEST_F(OpenButtonTest, TheStoreOpensWhenThePageIsNotReadyAndThePageWinsWhenItIs) {
  writeFile("store.json", R"([{"name":"Lantern Lane","id":1},{"name":"Tide"}])");
  const std::string store = "<appStore days=\"0\" url2=\"" + url("/store.json") + "\"/>";
  {
    // The empty list has no wall entry, so the page module cannot become ready and the store is
    // the only one left to open.
    auto button = start("{}", store);
    EXPECT_TRUE(std::dynamic_pointer_cast<AppStoreLogo>(button->shownContent())) << "the logo by default";
    ASSERT_TRUE(runUntil([&] { return button->parentRaw() != nullptr; }));
    auto module = std::dynamic_pointer_cast<InGameAppStore>(button->moduleList()[1]);
    ASSERT_TRUE(module && module->isReady());
    tap(button);
    EXPECT_TRUE(module->isOpen());
    EXPECT_EQ(events, "pause ");
    EXPECT_FALSE(button->visible());
    EXPECT_FALSE(button->openModule()) << "one module open at a time";
    // Gives the window time to finish opening before its close button is measured and pressed.
    player().advance(700);
    auto close = module->window()->closeButton;
    const auto r = close->getBounds(stage().get());
    player().mouseDown(r.x + r.width / 2, r.y + r.height / 2);
    player().mouseUp(r.x + r.width / 2, r.y + r.height / 2);
    // The close is checked halfway: after 300 the game must still be paused, and after another 300
    // the window is gone and play resumes.
    player().advance(300);
    EXPECT_EQ(events, "pause ") << "the game waits for the window to close";
    player().advance(300);
    EXPECT_FALSE(module->isOpen());
    EXPECT_EQ(events, "pause play ");
    EXPECT_TRUE(button->visible());
  }
  // The block above has ended, so the first button and its module are no longer held by the test
  // when the modules are reset. `events` belongs to the fixture and has to be emptied by hand.
  quillhaven::core::resetModules();
  events.clear();
  auto button = start("{\"appWall\": {\"url\": \"" + url("/wall.html") + "\"}}", store);
  auto module = std::dynamic_pointer_cast<InGameAppStore>(button->moduleList()[1]);
  // Waits for both modules. A tap made while only one was ready would not show which of them is
  // preferred.
  ASSERT_TRUE(runUntil([&] { return module->isReady() && button->moduleList()[0]->isReady(); }));
  tap(button);
  EXPECT_TRUE(button->moduleList()[0]->isOpen());
  EXPECT_FALSE(module->isOpen());
}

// The game's hide-logo and show-logo commands may come before the remote
// configuration has made the button: the last one holds once it is made
// and shown, and later ones act on it at once.
TEST_F(OpenButtonTest, TheLogoCommandsBeforeTheButtonIsMadeDecideHowItStarts) {
  writeFile("store.json", R"([{"name":"Lantern Lane","id":1}])");
  const std::string store = "<appStore days=\"0\" url2=\"" + url("/store.json") + "\"/>";
  const char* hide = GameOpenAPI::HIDE_APP_STORE_LOGO;
  const char* show = GameOpenAPI::SHOW_APP_STORE_LOGO;
  struct Case {
    std::vector<const char*> before;
    bool visible;
  };
  // Only the last command counts: hide then show starts visible, show then hide starts hidden, and
  // no command at all is the same as show.
  const Case cases[] = {{{}, true}, {{hide}, false}, {{hide, show}, true}, {{show, hide}, false}, {{show}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.size() ? c.before.back() : "none");
    quillhaven::core::resetModules();
    for (const char* command : c.before) GameOpenAPI::instance()->handleCommand(command);
    // exists() is used because instance() would itself make the button and defeat the check.
    EXPECT_FALSE(OpenButton::exists()) << "a command does not make the button";
    auto button = start("{}", store);
    // A hidden button still gets its parent. Being hidden by command is kept apart from being on
    // the stage, so this wait also ends in the rows that expect no visible button.
    ASSERT_TRUE(runUntil([&] { return button->parentRaw() != nullptr; })) << "the store is ready";
    player().runFrames(2);
    EXPECT_EQ(button->visible(), c.visible);
    // Sends the opposite of the current state, so the command has to cause a change to pass.
    GameOpenAPI::instance()->handleCommand(c.visible ? hide : show);
    EXPECT_EQ(button->visible(), !c.visible) << "a command after the button is made acts at once";
  }
  // A fresh start forgets what was asked before.
  quillhaven::core::resetModules();
  GameOpenAPI::instance()->handleCommand(hide);
  // The second reset comes after the hide command, so a request that outlived it would leave the
  // new button hidden.
  quillhaven::core::resetModules();
  EXPECT_TRUE(OpenButton::instance()->visible());
  GameOpenAPI::reset();
}

TEST_F(OpenButtonTest, NothingReadyNothingOpens) {
  // The one page served belongs to "moreGames", which this button does not open, and no store
  // address is given. A loaded page on another channel must not bring the button up.
  auto button = start("{\"moreGames\": {\"url\": \"" + url("/wall.html") + "\"}}");
  player().advance(2000);
  EXPECT_FALSE(button->openModule());
  EXPECT_FALSE(button->parentRaw());
  EXPECT_EQ(events, "");
}

TEST_F(OpenButtonTest, TheCornerComesFromTheRecord) {
  auto button = start("{}");
  GameInfo::densityScale = 2;
  const double W = GameInfo::screenWidth(), H = GameInfo::screenHeight();
  struct Case {
    const char* corner;
    bool right, bottom;
  };
  // The match is exact: "top-left" in lower case is not recognised and, like an empty value, falls
  // back to the top right.
  const Case cases[] = {{"TOP-LEFT", false, false},     {"BOTTOM-RIGHT", true, true}, {"BOTTOM-LEFT", false, true},
                        {"TOP-RIGHT", true, false},     {"", true, false},            {"top-left", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.corner);
    config().openButtonCorner = c.corner;
    button->relayout();
    // Measured after relayout, since the right and bottom positions depend on the button's size: x
    // is W - w - 4, with 4 as the margin.
    const double w = button->screenWidth(), h = button->screenHeight();
    EXPECT_EQ(button->screenX(), c.right ? W - w - 4 : 4);
    EXPECT_EQ(button->screenY(), c.bottom ? H - h - 4 : 4);
  }
}

TEST_F(OpenButtonTest, TheIconIsTakenOnlyWhenItIsAPicture) {
  const std::filesystem::path images = std::filesystem::path(MOSSGATE_SOURCE_DIR) / "fuzz/corpus/image";
  writeFile("icon.png", mossgate::testing::readText(images / "rgb-4x4.png"));
  writeFile("icon.gif", mossgate::testing::readText(images / "one-pixel.gif"));
  writeFile("icon.html", "<html><body>not a picture</body></html>");
  writeFile("library.bin", mossgate::testing::readText(std::filesystem::path(MOSSGATE_SOURCE_DIR) / "fuzz/corpus/library/demo-payload"));
  auto button = start("{}");
  ASSERT_TRUE(runUntil([&] { return button->shownContent() != nullptr; }))
      << "the store logo, once the library has loaded";
  // Kept as a pointer, so the checks below prove that the very same logo object stays and not just
  // a similar one.
  const auto face = button->shownContent();
  // Three kinds of failure: text, binary data that is no picture, and a file that was never
  // written.
  for (const char* path : {"/icon.html", "/library.bin", "/missing.png"}) {
    SCOPED_TRACE(path);
    button->loadIcon(url(path), 0, 0);
    player().advance(1);
    ASSERT_TRUE(runUntil(picturesSettled));
    player().runFrames(1);
    EXPECT_EQ(button->shownContent(), face);
  }
  // A size is asked for here, so the empty address alone must be what stops the download.
  button->loadIcon("", 10, 10);
  EXPECT_EQ(flash::net::URLLoader::activeCount(), 0u) << "no address, no download";

  button->loadIcon(url("/icon.png"), 0, 0);
  ASSERT_TRUE(runUntil([&] { return button->shownContent() != face; }));
  EXPECT_TRUE(std::dynamic_pointer_cast<flash::display::Bitmap>(button->shownContent()));
  // Sizes on screen are picture sizes times this unit, so the 4 by 4 icon is 4 * unit wide.
  const double unit = GameInfo::densityScale * GameInfo::uiScale;
  EXPECT_DOUBLE_EQ(button->screenWidth(), 4 * unit) << "the picture's own size";
  button->loadIcon(url("/icon.gif"), 50, 40);
  // The shown content already differs from the logo at this point, so the wait goes by the new
  // width. The gif is a single pixel, so 50 by 40 can only come from the size asked for.
  ASSERT_TRUE(runUntil([&] { return button->screenWidth() == 50 * unit; }));
  EXPECT_DOUBLE_EQ(button->screenHeight(), 40 * unit);
}

// An icon is drawn at its own size, or the size asked for, unless that is
// more than half the screen's width or height: then it is scaled down to
// fit, proportions kept. The button, and so the area a tap opens it in, is
// what it draws. An icon whose header declares more pixels than a store
// icon may have is never decoded, and the logo stays.
TEST_F(OpenButtonTest, AnIconIsDrawnWithinItsShareOfTheScreen) {
  // With both scales at 1, a unit is one screen pixel and the table can give plain numbers.
  GameInfo::densityScale = 1;
  GameInfo::uiScale = 1;
  writeFile("store.json", R"([{"name":"Lantern Lane","id":1}])");
  auto button = start("{}", "<appStore days=\"0\" url2=\"" + url("/store.json") + "\"/>");
  ASSERT_TRUE(runUntil([&] { return button->parentRaw() != nullptr && button->shownContent() != nullptr; }));
  const auto logo = button->shownContent();
  const double W = GameInfo::screenWidth(), H = GameInfo::screenHeight();
  // The table is worked out for this screen, where the limits are 568 and 320. On any other size
  // its numbers would mean nothing, so the test stops here.
  ASSERT_EQ(W, 1136);
  ASSERT_EQ(H, 640);
  struct Case {
    int width, height;               // the picture
    int askWidth, askHeight;         // the size asked for
    double drawnWidth, drawnHeight;  // on screen; 0: refused
    int decodedWidth;
  };
  // The tighter limit decides the scale. 2000 x 1000 is multiplied by 568 / 2000 = 0.284, giving
  // 568 x 284; a request for 100 x 2000 by 320 / 2000 = 0.16, giving 16 x 320. The refused picture
  // must come first, because its check expects the logo, which later rows replace. Decoded widths
  // are separate from drawn ones: large pictures are decoded smaller, while the 40-pixel one stays
  // at 40 even when drawn wider.
  const Case cases[] = {
      {8191, 2048, 0, 0, 0, 0, 0},          {2000, 1000, 0, 0, 568, 284, 640},  {1000, 200, 0, 0, 568, 113.6, 1000},
      {400, 300, 0, 0, 400, 300, 400},      {2000, 1000, 50, 40, 50, 40, 80},   {40, 20, 2000, 100, 568, 28.4, 40},
      {40, 20, 100, 2000, 16, 320, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " asked " +
                 std::to_string(c.askWidth) + " x " + std::to_string(c.askHeight));
    const std::string path = "/logo-" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, c.width, c.height);
    // A new pixbuf's memory is not initialised, so it is filled before it is encoded.
    gdk_pixbuf_fill(pixbuf, 0x336699ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    // Level 1 is the fastest compression, which matters for pictures of millions of pixels. The
    // final nullptr ends the list of options.
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "1", nullptr));
    g_object_unref(pixbuf);
    // The buffer is binary and has no terminator, so the string is built from its length. The
    // substr drops the leading slash, since files are named relative to the served folder.
    writeFile(path.substr(1), std::string(buffer, buffer + size));
    g_free(buffer);
    button->loadIcon(url(path), c.askWidth, c.askHeight);
    player().advance(1);
    ASSERT_TRUE(runUntil(picturesSettled));
    player().runFrames(2);
    if (!c.drawnWidth) {
      EXPECT_EQ(button->shownContent(), logo) << "the logo stays";
      // The logo's width at these scales, which shows that the refused icon left the layout alone
      // as well.
      EXPECT_DOUBLE_EQ(button->screenWidth(), 120);
      continue;
    }
    auto image = std::dynamic_pointer_cast<flash::display::Bitmap>(button->shownContent());
    ASSERT_TRUE(image);
    EXPECT_NEAR(button->screenWidth(), c.drawnWidth, 1e-6);
    EXPECT_NEAR(button->screenHeight(), c.drawnHeight, 1e-6);
    // Looks at the bitmap itself, because the drawn size would be the same if the whole picture
    // had been decoded and then scaled down.
    EXPECT_EQ(image->bitmapData()->width(), c.decodedWidth);
    // Drawn within the screen, and tapped only where it is drawn.
    EXPECT_GE(button->screenX(), 0);
    EXPECT_LE(button->screenX() + button->screenWidth(), W);
    EXPECT_LE(button->screenY() + button->screenHeight(), H);
    const auto b = button->getBounds(stage().get());
    const auto hit = button->touchArea()->getBounds(stage().get());
    // The touch area must follow each new icon. One left over from a larger icon would catch taps
    // meant for the game.
    EXPECT_NEAR(hit.width, b.width, 1e-6);
    EXPECT_NEAR(hit.height, b.height, 1e-6);
  }
  // With the largest picture drawn, a tap in the game away from the corner
  // opens nothing; one on the button opens the store.
  button->loadIcon(url("/logo-2000x1000.png"), 0, 0);
  player().advance(1);
  ASSERT_TRUE(runUntil(picturesSettled));
  player().runFrames(2);
  auto store = std::dynamic_pointer_cast<InGameAppStore>(button->moduleList()[1]);
  ASSERT_TRUE(store && store->isReady());
  // At 568 x 284 in the top right corner with a margin of 4, the button covers x from 564 to 1132
  // and y from 4 to 288, so this point misses it on both axes.
  player().mouseDown(100, 400);
  player().mouseUp(100, 400);
  EXPECT_FALSE(store->isOpen());
  tap(button);
  EXPECT_TRUE(store->isOpen());
}

}  // namespace
