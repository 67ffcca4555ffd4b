/*
 * Drives GameResourceManager through its singleton, from the start of its loads to the objects and
 * bitmaps it gives back. The fixture rebuilds the manager for a test and stands in for the icon's
 * source and destination with two callbacks. Obtaining the instance leaves the loads pending until
 * the scheduler runs a turn, so a test can attach listeners or try an early lookup in between.
 * After that turn the tests look at event order, object identity, drawn pixels and the
 * measurements of the shell library's objects.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/BitmapData.h"
#include "platform/display/Graphics.h"
#include "platform/display/Loader.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/runtime/Player.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/ByteArray.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameResourceManager.h"
#include "shell/GameResourceName.h"
#include "tests/library/LibraryFixture.h"

using flash::display::BitmapData;
using flash::display::DisplayObjectPtr;
using flash::events::Event;
using flash::events::Listener;
using flash::runtime::Player;
using flash::utils::ByteArray;
using flash::utils::Scheduler;
using quillhaven::core::GameResourceManager;
using quillhaven::core::GameResourceName;

namespace {

// A w x h picture encoded as "png" or "jpeg".
std::vector<uint8_t> encodedImage(const char* type, int w, int h) {
  // No alpha channel and 8 bits per sample. The fill value is read as RGBA, so its last byte (ff)
  // has no effect here.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, false, 8, w, h);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  // The first nullptr declines error details and the second ends the variadic option list; without
  // that terminator the call would read past its arguments. A failed save is recorded but doesn't
  // stop the helper, which then returns an empty vector.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
  // The bytes are copied out because GLib allocated the buffer and it has to go back through
  // g_free.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// Copies the characters alone, with no terminating zero.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

class ResourceManager : public ::testing::Test {
 protected:
  // Also called by hand from a looping test, so it has to leave a complete fresh start behind, not
  // merely prepare the first case.
  void SetUp() override {
    Player::instance().reset();
    GameResourceManager::reset();
    icon = nullptr;
    iconBitmap = nullptr;
    // Both callbacks capture the fixture and look at its fields when they are called. A test can
    // therefore assign icon after SetUp, as long as it does so before the manager asks for it.
    GameResourceManager::setConfig({[this] { return icon; }, [this](const auto& b) { iconBitmap = b; }});
  }
  // The default configuration has to come back because the installed callbacks point into this
  // fixture, which is destroyed after the test.
  void TearDown() override {
    GameResourceManager::reset();
    GameResourceManager::setConfig(GameResourceManager::defaultConfig());
  }

  // The instance, loaded (library and icon settled).
  GameResourceManager& loaded() {
    // The instance has to exist before the turn runs, since creating it is what queues the loads
    // that the turn settles.
    auto& manager = GameResourceManager::instance();
    Scheduler::instance().runTurn();
    EXPECT_TRUE(manager.isLoaded());
    return manager;
  }

  // Null means that the application has no icon; an empty array is a different input with its own
  // case.
  std::shared_ptr<ByteArray> icon;
  // Receives what the manager stores, and stays null when no icon could be decoded.
  std::shared_ptr<BitmapData> iconBitmap;
};

// The completion event has to come once and last, whichever load finishes first and whether or not
// the icon is usable.
TEST_F(ResourceManager, CompletesOnceWhenLibraryAndIconAreIn) {
  // A valid library offered in place of an icon. Its root symbol has a name of its own, so the
  // registry can show at the end whether it was loaded.
  library_fixture::LibraryDir otherLibrary(
      std::map<std::string, std::string>{{"library.cfg", "root IconLibraryRoot\nstage 10 10\n"},
                                         {"Main.sym", "clip IconLibraryRoot\nkey 1 shape dot.svg\n"}});
  // Thirty bytes keep the 8-byte PNG signature but cut the 25-byte header chunk that follows,
  // which would end at byte 33. The data is still recognised as PNG, yet cannot be decoded.
  auto truncatedPng = encodedImage("png", 3, 2);
  truncatedPng.resize(30);

  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> icon;
    bool iconFirst;  // the icon's load finishes before the library's
    std::vector<std::string> log;
    int iconWidth;  // 0: no icon stored
  } cases[] = {
      {"no icon", std::nullopt, false, {"library", "complete"}, 0},
      {"png", encodedImage("png", 3, 2), false, {"library", "icon", "complete"}, 3},
      {"jpeg, icon first", encodedImage("jpeg", 4, 5), true, {"icon", "library", "complete"}, 4},
      {"png that does not decode", truncatedPng, false, {"library", "icon:ioError", "complete"}, 0},
      {"png that does not decode, first", truncatedPng, true, {"icon:ioError", "library", "complete"}, 0},
      {"no picture", bytesOf("plain text"), false, {"library", "complete"}, 0},
      {"empty", std::vector<uint8_t>{}, false, {"library", "complete"}, 0},
      {"a symbol library", otherLibrary.pack(), false, {"library", "complete"}, 0},
  };
  for (const auto& c : cases) {
    // Gives the case a new manager. The icon is assigned afterwards because SetUp clears it, and
    // before instance() because the load starts there.
    SetUp();
    icon = c.icon ? std::make_shared<ByteArray>(*c.icon) : nullptr;
    auto& manager = GameResourceManager::instance();
    std::vector<std::string> log;
    bool loadedAtComplete = false;
    std::shared_ptr<BitmapData> iconAtComplete;
    // Takes a snapshot inside the event: listeners may use the manager at once, so it has to
    // report itself loaded and have stored the icon by then.
    manager.addEventListener(Event::COMPLETE, Listener::fromFunction([&](Event&) {
                               log.push_back("complete");
                               loadedAtComplete = manager.isLoaded();
                               iconAtComplete = iconBitmap;
                             }));
    // Priority 1: noted before the manager handles the same event.
    auto note = [&](const std::string& what) {
      // The label is captured by value because the string passed in is a temporary. INIT logs the
      // bare label, other types are appended, as in "icon:ioError".
      return Listener::fromFunction([&log, what](Event& e) {
        log.push_back(e.type() == Event::INIT ? what : what + ":" + e.type());
      });
    };
    manager.libraryLoader()->contentLoaderInfo()->addEventListener(Event::INIT, note("library"), false, 1);
    // Without an icon loader there is nothing to note, and the expected log then has no icon
    // entry.
    if (auto iconLoader = manager.iconLoader()) {
      for (const char* type : {Event::INIT, "ioError"})
        iconLoader->contentLoaderInfo()->addEventListener(type, note("icon"), false, 1);
    }
    // The expected log holds "library" once, so the load that is replaced here must not report
    // INIT as well.
    if (c.iconFirst) {
      // Loading again puts the library's load behind the icon's.
      auto library = GameResourceManager::RESOURCE_FILE();
      manager.libraryLoader()->loadBytes({library.begin(), library.end()});
    }
    // Nothing may be dispatched while the loads are being set up, or listeners added after
    // instance() would miss it.
    EXPECT_TRUE(log.empty()) << c.what;
    Scheduler::instance().runTurn();
    // Time for a second completion to show up; it would lengthen the log and fail the comparison.
    Player::instance().advance(1000);
    EXPECT_EQ(log, c.log) << c.what;
    EXPECT_TRUE(loadedAtComplete) << c.what;
    EXPECT_EQ(iconAtComplete, iconBitmap) << c.what;
    // Leaves the whole test on a mismatch, so the remaining cases are not run.
    ASSERT_EQ(iconBitmap != nullptr, c.iconWidth > 0) << c.what;
    if (iconBitmap) {
      EXPECT_EQ(iconBitmap->width(), c.iconWidth) << c.what;
    }
  }
  // Bytes that are no picture are never loaded: the other library's symbols did not join.
  EXPECT_FALSE(flash::display::SymbolRegistry::instance().has("IconLibraryRoot"));
}

TEST_F(ResourceManager, HandsOutTheLibrarysOwnObjects) {
  auto& manager = GameResourceManager::instance();
  try {
    // A lookup before the turn has to throw; returning null would reach the failure below.
    manager.getResource(GameResourceName::CLOSE_BTN);
    ADD_FAILURE() << "no error before the library has loaded";
  } catch (const flash::TypeError& e) {
    EXPECT_EQ(e.errorID(), 1009);
  }
  Scheduler::instance().runTurn();

  auto closeButton = manager.getResource(GameResourceName::CLOSE_BTN);
  ASSERT_TRUE(closeButton);
  auto root = manager.libraryLoader()->content();
  // Being a child of the loaded root shows that the object itself is handed out, not a copy.
  EXPECT_EQ(closeButton->parentRaw(), root.get());
  EXPECT_EQ(manager.getResource(GameResourceName::CLOSE_BTN), closeButton);
  auto holder = std::make_shared<flash::display::Sprite>();
  // Adding it to another parent takes it out of the root, where a search by name would no longer
  // find it. The next lookup therefore depends on the manager remembering the object.
  holder->addChild(closeButton);
  EXPECT_EQ(manager.getResource(GameResourceName::CLOSE_BTN), closeButton);

  // A name the library lacks is not remembered: a later call looks again.
  EXPECT_EQ(manager.getResource("later_mc"), nullptr);
  auto later = std::make_shared<flash::display::Sprite>();
  later->setName("later_mc");
  std::static_pointer_cast<flash::display::Sprite>(root)->addChild(later);
  EXPECT_EQ(manager.getResource("later_mc"), later);
}

TEST_F(ResourceManager, DrawsAtTwiceTheSize) {
  auto& manager = loaded();
  // Two bars, 10 apart: 30 x 20 in all.
  auto shape = std::make_shared<flash::display::Shape>();
  // The doubled bitmap has the first bar in columns 0 to 19, the gap in 20 to 39 and the second
  // bar in 40 to 59. The sampled points lie in these three areas. Were x = 100 applied, the bars
  // would fall outside the 60 columns.
  shape->graphics().beginFill(0xCC2200);
  shape->graphics().drawRect(0, 0, 10, 20);
  shape->graphics().drawRect(20, 0, 10, 20);
  shape->setX(100);  // its own transform is left aside
  auto bitmap = manager.drawToBitmap(shape);
  EXPECT_EQ(bitmap->width(), 60);
  EXPECT_EQ(bitmap->height(), 40);
  EXPECT_EQ(bitmap->getPixel32(1, 1), 0xFFCC2200u);
  EXPECT_EQ(bitmap->getPixel32(58, 38), 0xFFCC2200u);
  EXPECT_EQ(bitmap->getPixel32(30, 20), 0u);  // the gap stays transparent
}

TEST_F(ResourceManager, OneInstanceOnly) {
  auto& first = GameResourceManager::instance();
  EXPECT_EQ(&GameResourceManager::instance(), &first);
  try {
    // Direct construction has to fail while an instance exists.
    GameResourceManager second(nullptr);
    ADD_FAILURE() << "a second instance was made";
  } catch (const flash::Error& e) {
    EXPECT_EQ(e.message(), "Please use the static property 'instance' .");
  }
}

TEST_F(ResourceManager, ShellLibraryHoldsEveryObjectTheShellAsksFor) {
  auto& manager = loaded();
  // Pictures that are drawn into bitmaps or framed by callers start at their
  // top-left corner; buttons placed on a point and the keys are centred.
  struct Case {
    const char* name;
    // Expected bounds in the object's own coordinates. A key runs from -37.5 to 37.5, so its
    // centre is at 0.
    double x, y, width, height;
    bool key = false;  // also the name of a key
  } cases[] = {
      {GameResourceName::LOADING_PANEL, 0, 0, 250, 200},
      {GameResourceName::OPEN_MODULE, 0, 0, 120, 70},
      {GameResourceName::CLOSE_BTN, -25, -25, 50, 50},
      {GameResourceName::CLOSE_BTN2, -25, -25, 50, 50},
      {GameResourceName::CLOSE_BTN4, -20, -20, 40, 40},
      {GameResourceName::DEFAULT_ICON, 0, 0, 100, 100},
      {GameResourceName::APP_STORE_PLAY, 0, 0, 239, 90},
      {GameResourceName::ICON_HIGHLIGHT, 0, 0, 100, 100},
      {GameResourceName::APP_STORE2_FREE, 0, 0, 70, 24.5},
      {GameResourceName::APP_STORE2_SALE, 0, 0, 70, 24.5},
      {GameResourceName::APP_STORE2_TITLE, 0, 0, 270, 40},
      {GameResourceName::APP_STORE2_CLOSE, -25, -25, 50, 50},
      {GameResourceName::APP_STORE2_MORE_APP, 0, 0, 120, 70},
      {"LEFT", -37.5, -37.5, 75, 75, true},
      {"RIGHT", -37.5, -37.5, 75, 75, true},
      {"UP", -37.5, -37.5, 75, 75, true},
      {"DOWN", -37.5, -37.5, 75, 75, true},
      {"A", -37.5, -37.5, 75, 75, true},
      {"D", -37.5, -37.5, 75, 75, true},
      {"W", -37.5, -37.5, 75, 75, true},
      {"S", -37.5, -37.5, 75, 75, true},
      {"X", -37.5, -37.5, 75, 75, true},
      {"Z", -37.5, -37.5, 75, 75, true},
      {"SPACE", -37.5, -37.5, 75, 75, true},
      {"ENTER", -37.5, -37.5, 75, 75, true},
  };
  for (const auto& c : cases) {
    auto object = manager.getResource(c.name);
    ASSERT_TRUE(object) << c.name;
    EXPECT_TRUE(std::dynamic_pointer_cast<flash::display::MovieClip>(object)) << c.name;
    // Measuring an object in its own space leaves out where the library placed it.
    auto bounds = object->getBounds(object.get());
    EXPECT_NEAR(bounds.x, c.x, 0.01) << c.name;
    EXPECT_NEAR(bounds.y, c.y, 0.01) << c.name;
    EXPECT_NEAR(bounds.width, c.width, 0.01) << c.name;
    EXPECT_NEAR(bounds.height, c.height, 0.01) << c.name;
    if (c.key) {
      EXPECT_TRUE(flash::ui::Keyboard::codeOf(c.name)) << c.name << " is no key";
    }
  }
  // The store logo: game icons go in at index 1, under the frame that fits them.
  auto logo = std::static_pointer_cast<flash::display::MovieClip>(
      manager.getResource(GameResourceName::APP_STORE2_MORE_APP));
  // An icon inserted at index 1 pushes a frame at index 1 up to 2, so the frame stays on top. A
  // frame at index 0 would end up underneath.
  auto frame = logo->getChildByName("iconBorder_mc");
  ASSERT_TRUE(frame);
  EXPECT_GE(logo->getChildIndex(frame), 1);
  EXPECT_GT(frame->width(), 40);
  // Comparing with the width alone works because the table above puts the logo's left edge at 0.
  EXPECT_LE(frame->x() + frame->width(), logo->width());
}

}  // namespace
