/*
 * Exercises the on-screen debug panel: how text reaches it, how it looks, scrolls and resizes, and
 * how the runtime log and file saves feed it. The fixture gives each test a new player and no
 * panel; a test then writes through TextDebug or RuntimeLog and reads the text, colours and size
 * back from the field. Panel, player, resource manager and device profile are shared by the whole
 * process, so the fixture puts them back afterwards. Work that waits for a scheduler turn or a
 * frame has to be driven by hand before its result can be checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/display/BitmapFilter.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Player.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/storage/StorageFiles.h"
#include "platform/system/DeviceProfile.h"
#include "platform/text/TextField.h"
#include "platform/utils/ByteArray.h"
#include "platform/utils/Scheduler.h"
#include "shell/GameConfig.h"
#include "shell/GameIO.h"
#include "shell/GameResourceManager.h"
#include "shell/ShellWiring.h"
#include "shell/ui/Loading.h"
#include "shell/vorn/TextDebug.h"
#include "shell/vorn/TextDebugFeed.h"
#include "tests/support/StorageTestSupport.h"

using flash::Value;
using flash::display::MovieClip;
using flash::runtime::Player;
using flash::runtime::RuntimeLog;
using flash::system::DeviceProfile;
using flash::text::TextField;
using quillhaven::core::GameResourceManager;
using vorn::debug::TextDebug;
using vorn::debug::TextDebugFeed;

namespace {

class DebugPanel : public ::testing::Test {
 protected:
  // The panel goes first, so no field from an earlier test carries over to the new stage. The 700
  // x 480 given here comes back in the double-tap test as the size of the whole stage.
  void SetUp() override {
    TextDebug::reset();
    Player::instance().reset({700, 480, 30});
    Player::instance().setRoot(std::make_shared<MovieClip>());
  }
  // The feed stops before the panel it writes to is reset. The default resource configuration and
  // the desktop profile are restored because some tests replace them, and both outlive the
  // fixture.
  void TearDown() override {
    TextDebugFeed::stop();
    TextDebug::reset();
    GameResourceManager::reset();
    GameResourceManager::setConfig(GameResourceManager::defaultConfig());
    DeviceProfile::named("desktop").apply();
  }
  static std::shared_ptr<flash::display::Stage> stage() { return Player::instance().stage(); }
  // The configuration must be set before instance() is called, and the load finishes in the
  // scheduler turn run here. A failed ASSERT in a helper leaves just the helper, so the calling
  // test would still go on.
  static void loadLibrary() {
    GameResourceManager::reset();
    GameResourceManager::setConfig({});
    GameResourceManager::instance();
    flash::utils::Scheduler::instance().runTurn();
    ASSERT_TRUE(GameResourceManager::instance().isLoaded());
  }
  // Dereferences the field, so call it only once write or attachTo has made one.
  static TextField& panel() { return *TextDebug::debugField(); }
  // The colour of the text of line `line` (0-based).
  static uint32_t colourOfLine(int line) {
    auto& f = panel();
    int begin = 0;
    for (int i = 0; i < line; ++i) begin += static_cast<int>(f.getLineText(i).size());
    // 0xDEAD stands for a missing colour and equals none of the colours expected below, so a
    // missing one fails the comparison.
    return f.getTextFormat(begin, begin + 1)->color().value_or(0xDEAD);
  }
};

TEST_F(DebugPanel, WriteJoinsItsArgumentsOnALineOfAPanelOffTheStage) {
  EXPECT_EQ(TextDebug::getDebugContent(), "");
  TextDebug::write({Value("a"), Value(1)});
  TextDebug::write({Value("file:"), Value("/tmp/x y.bin"), Value::null()});
  // Arguments are joined by commas and each write ends in \r. The null becomes empty text but
  // keeps its comma, which is why the second line ends in ",".
  EXPECT_EQ(TextDebug::getDebugContent(), "a,1\rfile:,/tmp/x y.bin,\r");
  ASSERT_TRUE(TextDebug::debugField());
  EXPECT_FALSE(panel().stage()) << "write does not show it";
  TextDebug::toggleSize();  // not on a stage: nothing happens
  // 100 is the width a new TextField starts with, so the panel has been neither sized nor
  // enlarged.
  EXPECT_EQ(panel().width(), 100);
}

TEST_F(DebugPanel, AttachToTakesTheStagesFieldOfItsNameOrMakesThePanelOnTop) {
  // A field with the panel's name is put on the stage with a clip above it, so attachTo must both
  // adopt this field and raise it.
  auto own = std::make_shared<TextField>();
  own->setName(TextDebug::PANEL_NAME);
  stage()->addChild(own);
  stage()->addChild(std::make_shared<MovieClip>());
  TextDebug::attachTo(stage(), 300, 90);
  EXPECT_EQ(TextDebug::debugField(), own);
  EXPECT_EQ(stage()->getChildAt(stage()->numChildren() - 1), own);
  EXPECT_EQ(own->width(), 300);
  EXPECT_EQ(own->height(), 90);

  TextDebug::reset();
  TextDebug::attachTo(stage(), 420, 160);
  auto& f = panel();
  // attachTo has just been seen to adopt a stage child of this name, so getting a different field
  // means the old one could no longer be found there after reset.
  EXPECT_NE(&f, own.get());
  EXPECT_EQ(f.name(), TextDebug::PANEL_NAME);
  EXPECT_EQ(stage()->getChildAt(stage()->numChildren() - 1).get(), &f);
  EXPECT_TRUE(f.wordWrap() && f.multiline() && f.background() && f.border() && f.doubleClickEnabled());
  EXPECT_EQ(f.backgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(f.borderColor(), 0x666666u);
  auto filters = f.filters();
  ASSERT_EQ(filters.size(), 2u);
  // The order counts as well as the kinds: shadow first, glow second.
  EXPECT_TRUE(std::dynamic_pointer_cast<flash::filters::DropShadowFilter>(filters[0]));
  EXPECT_TRUE(std::dynamic_pointer_cast<flash::filters::GlowFilter>(filters[1]));
}

TEST_F(DebugPanel, StaysAboveWhatTheStageGetsLater) {
  TextDebug::attachTo(stage(), 420, 160);
  auto top = [] { return stage()->getChildAt(stage()->numChildren() - 1); };
  // Added on top, or at an index, the newcomer goes under the panel.
  auto store = std::make_shared<MovieClip>();
  stage()->addChild(store);
  EXPECT_EQ(top(), TextDebug::debugField());
  EXPECT_EQ(stage()->getChildAt(stage()->numChildren() - 2), store);
  auto button = std::make_shared<MovieClip>();
  // numChildren() is the highest index addChildAt accepts, one past the panel, so without a
  // correction the button would cover it.
  stage()->addChildAt(button, stage()->numChildren());
  EXPECT_EQ(top(), TextDebug::debugField());
  // Deeper children do not move it, nor does it move inside them.
  const int index = stage()->getChildIndex(TextDebug::debugField());
  store->addChild(std::make_shared<MovieClip>());
  EXPECT_EQ(stage()->getChildIndex(TextDebug::debugField()), index);
  // A panel taken off the stage is not brought back.
  stage()->removeChild(TextDebug::debugField());
  stage()->addChild(std::make_shared<MovieClip>());
  EXPECT_FALSE(panel().stage());
}

TEST_F(DebugPanel, LongLinesWrapAtThePanelsWidth) {
  TextDebug::attachTo(stage(), 300, 160);
  const std::string words = "mossgate: cannot write /home/player/.local/share/mossgate/documents/a-rather-long-name.bin: "
                            "No space left on device";
  // With no spaces to break at, this has to be split inside the word, while the message above can
  // also wrap at its spaces.
  const std::string token(120, 'x');
  TextDebug::log(words, 2);
  TextDebug::log(token, 0);
  auto& f = panel();
  EXPECT_GT(f.numLines(), 3) << "each long line takes several lines of the panel";
  // A TextField keeps a gutter of 2 pixels on each side, so 300 leaves 296 for text; 0.01 allows
  // for rounding.
  EXPECT_LE(f.textWidth(), f.width() - 4 + 0.01);
  std::string joined;
  // Wrapping must be display only: the pieces put together give the logged text back, with no
  // added breaks and no lost spaces.
  for (int i = 0; i < f.numLines(); ++i) joined += f.getLineText(i);
  EXPECT_EQ(joined, words + "\r" + token + "\r");
}

TEST_F(DebugPanel, TakesItsFontFromTheShellLibrary) {
  loadLibrary();
  TextDebug::attachTo(stage(), 420, 160);
  auto format = panel().defaultTextFormat();
  EXPECT_EQ(format->font().value_or(""), "DejaVu Sans Mono");
  EXPECT_EQ(format->size().value_or(0), 11);

  // Shown before the library is in: the font comes with the library, and
  // the lines logged meanwhile keep their colours.
  TextDebug::reset();
  GameResourceManager::reset();
  GameResourceManager::setConfig({});
  TextDebug::attachTo(stage(), 420, 160);
  TextDebug::log("early", 1);
  // Makes sure the library really is not in yet; otherwise the checks after the turn would prove
  // nothing about a late font.
  EXPECT_NE(panel().defaultTextFormat()->font().value_or(""), "DejaVu Sans Mono");
  flash::utils::Scheduler::instance().runTurn();
  ASSERT_TRUE(GameResourceManager::instance().isLoaded());
  EXPECT_EQ(panel().defaultTextFormat()->font().value_or(""), "DejaVu Sans Mono");
  // A default format applies to text added later, so the five letters of "early" are checked
  // separately. They must take the new font and still keep their level's colour.
  EXPECT_EQ(panel().getTextFormat(0, 5)->font().value_or(""), "DejaVu Sans Mono");
  EXPECT_EQ(colourOfLine(0), 0xFF9900u);
}

TEST_F(DebugPanel, LogLinesTakeTheColourOfTheirLevel) {
  TextDebug::attachTo(stage(), 420, 160);
  TextDebug::write({Value("plain")});
  TextDebug::log("info", 0);
  TextDebug::log("warning", 1);
  TextDebug::log("error", 2);
  TextDebug::log("worse", 9);
  EXPECT_EQ(TextDebug::getDebugContent(), "plain\rinfo\rwarning\rerror\rworse\r");
  // Indexed by line, so the first entry stands for the plain write and the loop starts at 1. Level
  // 9 lies above the highest named level and takes the same red as level 2.
  const uint32_t expected[] = {0x000000, 0x000000, 0xFF9900, 0xFF0000, 0xFF0000};
  for (int line = 1; line < 5; ++line) EXPECT_EQ(colourOfLine(line), expected[line]) << line;
}

TEST_F(DebugPanel, ControlCharactersShowAsEscapes) {
  // Each way onto the panel: write, log, and the runtime log's feed.
  TextDebug::attachTo(stage(), 420, 160);
  // The length is passed explicitly because a string built from "\0" alone would stop at the NUL
  // and be empty.
  TextDebug::write({Value("a\x1b[2Jb"), Value(std::string("\0", 1))});
  // The three bytes are U+2028, the Unicode line separator, in UTF-8. Like \r and \n it could
  // break the line, so it too must come out as an escape.
  TextDebug::log("line\rfake\nline \xE2\x80\xA8 too", 2);
  testing::internal::CaptureStderr();
  TextDebugFeed::start(stage());
  RuntimeLog::write(RuntimeLog::Level::Warning, "title \x1b]0;owned\x07");
  // The feed brings log lines over on a frame, so without this one the warning would not be on the
  // panel when the feed stops.
  Player::instance().runFrames(1);
  TextDebugFeed::stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "title \\x1B]0;owned\\x07\n");
  const std::string content = TextDebug::getDebugContent();
  // The real \r characters are just the ones that end a line; the one inside the logged text has
  // become a backslash and an r.
  const std::string first = "a\\x1B[2Jb,\\x00\rline\\rfake\\nline \\u2028 too\r";
  EXPECT_EQ(content.substr(0, first.size()), first);
  EXPECT_NE(content.find("title \\x1B]0;owned\\x07\r"), std::string::npos) << content;
  EXPECT_EQ(colourOfLine(1), 0xFF0000u);
}

TEST_F(DebugPanel, FollowsTheEndUnlessThePointerHoldsIt) {
  TextDebug::attachTo(stage(), 300, 60);
  for (int i = 0; i < 20; ++i) TextDebug::write({Value(i)});
  // The 60-pixel panel must overflow, or following the end and staying put would look the same.
  ASSERT_GT(panel().maxScrollV(), 1);
  EXPECT_EQ(panel().scrollV(), panel().maxScrollV());
  panel().setScrollV(3);
  // The press lands on the panel and is not released, so the two lines that follow must leave the
  // scroll position at 3.
  Player::instance().mouseDown(50, 30);
  TextDebug::write({Value("held")});
  TextDebug::log("held too", 1);
  EXPECT_EQ(panel().scrollV(), 3);
  // Let go off the panel: it follows the end again.
  Player::instance().mouseUp(600, 400);
  TextDebug::write({Value("free")});
  EXPECT_EQ(panel().scrollV(), panel().maxScrollV());
}

TEST_F(DebugPanel, DoubleTapTogglesBetweenItsSizeAndTheWholeStage) {
  TextDebug::attachTo(stage(), 300, 100);
  // No time passes between the two taps, so they count as one double click. Calling this twice
  // gives two separate toggles: 300 x 100 to 700 x 480 and back.
  auto doubleTap = [] {
    for (int i = 0; i < 2; ++i) {
      Player::instance().mouseDown(50, 50);
      Player::instance().mouseUp(50, 50);
    }
  };
  doubleTap();
  EXPECT_EQ(panel().width(), 700);
  EXPECT_EQ(panel().height(), 480);
  doubleTap();
  EXPECT_EQ(panel().width(), 300);
  EXPECT_EQ(panel().height(), 100);
}

TEST_F(DebugPanel, FeedShowsTheRuntimeLogInColourLegiblyOnEveryDevice) {
  testing::internal::CaptureStderr();
  // Logged before any panel exists, to be looked for at the end of the test. The capture just
  // keeps it out of the test output.
  RuntimeLog::write(RuntimeLog::Level::Warning, "before <start> & all");
  testing::internal::GetCapturedStderr();
  for (const auto& device : DeviceProfile::names()) {
    SCOPED_TRACE(device);
    TextDebugFeed::stop();
    TextDebug::reset();
    auto profile = DeviceProfile::named(device);
    profile.apply();
    // The font size is judged against the real screen, so the profile, the screen size, the scale
    // mode and the library are all in place before the feed starts.
    Player::instance().reset({700, 480, 30, profile.screenWidth, profile.screenHeight});
    Player::instance().setRoot(std::make_shared<MovieClip>());
    stage()->setScaleMode("showAll");
    loadLibrary();
    testing::internal::CaptureStderr();
    TextDebugFeed::start(stage());
    // The size is in stage units and d is the vertical scale, so the product is in screen pixels:
    // size 11 on a screen twice the stage's size gives 22.
    const double pixels = panel().defaultTextFormat()->size().value_or(0) * stage()->screenMatrix().d;
    EXPECT_GE(pixels, profile.legibleTextPixels());
    EXPECT_EQ(panel().width(), 700 * TextDebugFeed::WIDTH_SHARE);
    // A line logged now shows on the next frame.
    RuntimeLog::write(RuntimeLog::Level::Error, "Uncaught error: " + device);
    // Reading now, before the frame, shows that the line waits for it rather than being added by
    // the log call itself.
    EXPECT_EQ(TextDebug::getDebugContent().find(device), std::string::npos);
    Player::instance().runFrames(1);
    testing::internal::GetCapturedStderr();
    const std::string content = TextDebug::getDebugContent();
    EXPECT_NE(content.find("Uncaught error: " + device + "\r"), std::string::npos) << content;
    // The text ends in \r, so the last line is empty and the error's text ends on the line before
    // it.
    EXPECT_EQ(colourOfLine(panel().numLines() - 2), 0xFF0000u);
  }
  // The lines from before the panel came are there too, as they were written.
  EXPECT_NE(TextDebug::getDebugContent().find("before <start> & all\r"), std::string::npos);
}

TEST_F(DebugPanel, SavedBytesAreReportedOnThePanel) {
  const auto dir = mossgate::testing::makeFreshDir("debugpanel");
  // The folder has to be set before anything is saved, so that the file lands in the temporary
  // directory.
  flash::storage::DataDirectory::set(dir);
  quillhaven::core::installShell();
  ASSERT_TRUE(quillhaven::core::GameIO::saveBytes("shot.bin", flash::utils::ByteArray(std::vector<uint8_t>{1, 2}),
                                                  false));
  const std::string content = TextDebug::getDebugContent();
  // rfind with position 0 can match only at the start, so this tests for a prefix. "file:" and the
  // path are separate arguments of one write, hence the comma.
  EXPECT_EQ(content.rfind("file:,", 0), 0u) << content;
  EXPECT_NE(content.find("shot.bin\r"), std::string::npos) << content;
  // installShell connects parts that are shared by the process, and TearDown does not undo those,
  // so the test does it here before it deletes the folder.
  quillhaven::core::ShellHooks::reset();
  quillhaven::core::GameIO::setDebugLine(nullptr);
  quillhaven::core::Loading::setContainer(quillhaven::core::Loading::stageContainer());
  flash::storage::DataDirectory::reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
