/*
 * Checks the backend's window at three levels: its pure helpers for key codes and window size, the
 * built program run headless as a child process, and runWindow called in-process on SDL's
 * offscreen driver. The in-process tests share the Player singleton, which the fixture resets and
 * fills with a stage before each test. Control then passes to runWindow, which blocks, so a test
 * acts from inside options.onFrame: it waits for a drawn or run frame, pushes SDL events, and
 * later pushes a quit. Listeners record what reached the stage, and the expectations on those
 * records follow once runWindow has returned.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/Window.h"
#include "platform/display/Sprite.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/events/TouchEvent.h"
#include "platform/runtime/Player.h"
#include "platform/system/Multitouch.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "tests/runtime/TimelineFixture.h"

using namespace flash;
using flash::backend::WindowFrame;
using flash::backend::WindowOptions;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::runtime::Player;

namespace {

// The first and last key of a run pin the offset arithmetic in between, as with A to Z and F1 to
// F12. The keypad needs both its cases because SDL numbers KP_0 after KP_9, so one offset from
// KP_0 cannot serve for KP_7. Escape and Backspace share one code, and a key without a counterpart
// gives 0.
TEST(WindowMapping, Keys) {
  using ui::Keyboard;
  struct Case {
    SDL_Keycode sdl;
    unsigned flash;
  } cases[] = {
      {SDLK_a, Keyboard::A},           {SDLK_z, Keyboard::A + 25},      {SDLK_0, Keyboard::NUMBER_0},
      {SDLK_9, Keyboard::NUMBER_0 + 9}, {SDLK_KP_0, Keyboard::NUMPAD_0}, {SDLK_KP_7, Keyboard::NUMPAD_0 + 7},
      {SDLK_F1, Keyboard::F1},         {SDLK_F12, Keyboard::F1 + 11},   {SDLK_ESCAPE, Keyboard::BACK},
      {SDLK_BACKSPACE, Keyboard::BACK}, {SDLK_RETURN, Keyboard::ENTER},  {SDLK_KP_ENTER, Keyboard::ENTER},
      {SDLK_SPACE, Keyboard::SPACE},   {SDLK_LEFT, Keyboard::LEFT},     {SDLK_DOWN, Keyboard::DOWN},
      {SDLK_RSHIFT, Keyboard::SHIFT},  {SDLK_DELETE, Keyboard::DELETE}, {SDLK_SEMICOLON, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(backend::flashKeyCode(c.sdl), c.flash) << SDL_GetKeyName(c.sdl);
}

// A size that fits is kept; a larger one shrinks by the tighter of the two ratios, so the shape
// stays. 2048x1536 in 1920x1032 is bound by the height: 1032 / 1536 = 0.671875, and 2048 times
// that is 1376. 1400x960 in 1000x2000 is bound by the width: 960 * 1000 / 1400 = 685.7, cut down
// to 685.
TEST(WindowMapping, FitsTheDesktop) {
  struct Case {
    int w, h, availW, availH, expectW, expectH;
  } cases[] = {
      {960, 640, 1920, 1080, 960, 640},
      {2048, 1536, 1920, 1032, 1376, 1032},
      {1400, 960, 1000, 2000, 1000, 685},
      {1400, 960, 0, 0, 1400, 960},  // desktop size unknown
  };
  for (const auto& c : cases) {
    auto [w, h] = backend::fitWindow(c.w, c.h, c.availW, c.availH);
    EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h << " in " << c.availW << "x" << c.availH;
    EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h << " in " << c.availW << "x" << c.availH;
  }
}

// The size of a PNG file's picture; {0, 0} when it is not a PNG.
std::pair<int, int> pngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[24] = {};
  // 24 bytes reach just past the two sizes: 8 of signature, then the IHDR chunk's length and name,
  // then width at 16 and height at 20, both big-endian. The signature's first byte is not a
  // letter, so the name is compared from byte 1. A missing or shorter file fails the read and also
  // gives {0, 0}.
  if (!in.read(reinterpret_cast<char*>(h), sizeof h) || std::string(reinterpret_cast<char*>(h) + 1, 3) != "PNG")
    return {0, 0};
  auto be32 = [&](int at) { return h[at] << 24 | h[at + 1] << 16 | h[at + 2] << 8 | h[at + 3]; };
  return {be32(16), be32(20)};
}

TEST(MossgateBinary, WritesPicturesHeadless) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("mossgate-shots-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "shots.replay") << "frames 2\nshot from-replay.png\n";
  // --screenshot draws the stage; a replay's shot the whole screen of the device.
  struct Case {
    std::string args;
    const char* file;
    std::pair<int, int> size;
  } cases[] = {
      {"--screenshot " + (dir / "direct.png").string() + " --frames 3 --device ipad", "direct.png", {700, 480}},
      {"--headless --replay shots.replay", "from-replay.png", {1400, 960}},  // relative to the current directory
      {"--headless --device iphone5 --replay shots.replay", "from-replay.png", {1136, 640}},
  };
  // The two replay cases write the same from-replay.png, so the later one passes only if the
  // program replaced the earlier 1400x960 picture with its own of 1136x640.
  for (const auto& c : cases) {
    std::string command = "cd \"" + dir.string() + "\" && \"" MOSSGATE_BINARY "\" --data-dir data " + c.args +
                          " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    // std::system gives a wait status, not an exit code; the code can be read from it only when
    // the shell ended normally.
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << command;
    EXPECT_EQ(pngSize(dir / c.file), c.size) << c.args;
  }
  fs::remove_all(dir);
}

class WindowRoot : public display::MovieClip {
 public:
  WindowRoot() : MovieClip(testing_timeline::timeline({{}}), Deferred{}) {}
};

// A window in SDL's offscreen driver (no display needed), on a 1000x480
// screen: the 700x480 stage shows with bars left and right.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its drivers when it starts, so both variables must be set before SDL_Init.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL cannot start: " << SDL_GetError();
    // TearDown runs after a skipped SetUp too; this flag keeps it from quitting an SDL that never
    // started.
    sdl = true;
    auto& player = Player::instance();
    player.reset({700, 480, 30});
    player.setRoot(std::make_shared<WindowRoot>());
    player.stage()->setColor(0x336699);
    target = std::make_shared<display::Sprite>();
    target->graphics().beginFill(0xCC0000);
    target->graphics().drawRect(500, 300, 100, 100);
    target->graphics().endFill();
    player.root()->addChild(target);
    options.profile.screenWidth = 1000;
    options.profile.screenHeight = 480;
  }
  void TearDown() override {
    if (sdl) SDL_Quit();
  }

  // SDL_PushEvent returns 1 only when the event was queued; 0 means a filter dropped it, and a
  // negative value is an error.
  static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void pushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
  }
  static void pushButton(Uint32 type, Uint32 window, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    push(e);
  }
  static void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    push(e);
  }
  // 0xRRGGBB of the picture at a stage point.
  static uint32_t colorAt(const WindowFrame& f, double stageX, double stageY) {
    // The matrix leads from stage units to window coordinates; pixelScale then leads to the
    // picture's pixels, which can be denser than the window's.
    auto p = Player::instance().stage()->screenMatrix().transform({stageX, stageY});
    return pixel(f, static_cast<int>(p.x * f.pixelScale), static_cast<int>(p.y * f.pixelScale));
  }
  static uint32_t pixel(const WindowFrame& f, int x, int y) {
    // The stride counts bytes, so the row is found through a byte pointer before the 32-bit pixels
    // are indexed. The mask drops the top byte, leaving the colour alone.
    auto row = reinterpret_cast<const uint8_t*>(f.pixels) + static_cast<size_t>(y) * f.stride;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }

  bool sdl = false;
  std::shared_ptr<display::Sprite> target;
  WindowOptions options;
};

TEST_F(WindowTest, DrawsTheStageAndMapsInputIntoIt) {
  std::vector<geom::Point> clicks;
  target->addEventListener(MouseEvent::CLICK, Listener::fromFunction([&](Event& e) {
                             auto& m = static_cast<MouseEvent&>(e);
                             clicks.push_back({m.stageX, m.stageY});
                           }));
  std::vector<unsigned> keys;
  desktop::NativeApplication::nativeApplication()->addEventListener(
      KeyboardEvent::KEY_DOWN,
      Listener::fromFunction([&](Event& e) { keys.push_back(static_cast<KeyboardEvent&>(e).keyCode); }));

  auto stage = Player::instance().stage();
  int turns = 0;
  bool sent = false, checked = false;
  options.onFrame = [&](const WindowFrame& f) {
    ++turns;
    // Input waits until a picture exists to read and a frame has run. The sent flag makes this
    // happen once, and the limit of 300 turns ends the loop when no click arrives, so a failure
    // cannot hang the test.
    if (!sent && f.pictures > 0 && f.frames > 0) {
      checked = true;
      EXPECT_EQ(stage->fullScreenWidth(), f.windowWidth);
      EXPECT_EQ(stage->fullScreenHeight(), f.windowHeight);
      EXPECT_GT(stage->screenMatrix().tx, 10) << "the window should be wider than the stage's shape";
      EXPECT_EQ(pixel(f, 1, f.pixelHeight / 2), 0x336699u) << "the bar left of the stage: the stage's colour";
      EXPECT_EQ(colorAt(f, 100, 100), 0x336699u) << "the stage's colour";
      EXPECT_EQ(colorAt(f, 550, 350), 0xCC0000u) << "the target";
      auto p = stage->screenMatrix().transform({550, 350});
      int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
      pushButton(SDL_MOUSEBUTTONDOWN, f.windowID, x, y);
      pushButton(SDL_MOUSEBUTTONUP, f.windowID, x, y);
      // The key events are queued behind the button events and ahead of the quit, which is pushed
      // in a later turn, so ending on the click alone does not lose them.
      pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
      pushKey(SDL_KEYUP, SDLK_ESCAPE);
      sent = true;
    } else if ((sent && !clicks.empty()) || turns > 300) {
      pushQuit();
    }
  };
  EXPECT_EQ(backend::runWindow(options), 0);
  EXPECT_TRUE(checked) << "nothing was drawn";
  ASSERT_EQ(clicks.size(), 1u);
  // A window pixel is more than a stage unit when the window is smaller than the stage.
  const double tolerance = 1 / stage->screenMatrix().a;
  // The click was sent at whole window pixels, so it comes back off by up to half a pixel. At a
  // scale of 0.5 one pixel is 2 stage units, which is the tolerance then.
  EXPECT_NEAR(clicks[0].x, 550, tolerance);
  EXPECT_NEAR(clicks[0].y, 350, tolerance);
  EXPECT_EQ(keys, std::vector<unsigned>{ui::Keyboard::BACK});
}

TEST_F(WindowTest, EndsWithTheApplicationsOwnExitCode) {
  // The application refuses the close request, then exits in its own time.
  auto app = desktop::NativeApplication::nativeApplication();
  int refused = 0;
  app->addEventListener(Event::EXITING, Listener::fromFunction([&](Event& e) {
                          e.preventDefault();
                          ++refused;
                        }));
  int turns = 0;
  options.onFrame = [&](const WindowFrame&) {
    ++turns;
    // The quit raises EXITING, whose listener prevents the default, so the loop goes on to turn 3.
    // There exit(5) ends it: the counts show that exit does not ask the listener again and that no
    // further turn follows.
    if (turns == 1) pushQuit();
    if (turns == 3) app->exit(5);
  };
  EXPECT_EQ(backend::runWindow(options), 5);
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(turns, 3);
}

// On a device with a touch screen the mouse button is a finger: the primary
// touch point, which also brings the mouse events.
TEST_F(WindowTest, OnATouchDeviceTheMouseIsAFinger) {
  options.profile.maxTouchPoints = 5;
  ui::Multitouch::setInputMode(ui::MultitouchInputMode::TOUCH_POINT);
  std::vector<std::string> got;
  for (const char* type : {events::TouchEvent::TOUCH_BEGIN, events::TouchEvent::TOUCH_MOVE,
                           events::TouchEvent::TOUCH_END, MouseEvent::MOUSE_DOWN, MouseEvent::CLICK})
    target->addEventListener(type, Listener::fromFunction([&got](Event& e) { got.push_back(e.type()); }));
  auto stage = Player::instance().stage();
  int turns = 0;
  bool sent = false;
  options.onFrame = [&](const WindowFrame& f) {
    ++turns;
    if (!sent && f.frames > 0) {
      auto p = stage->screenMatrix().transform({550, 350});
      const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
      pushButton(SDL_MOUSEBUTTONDOWN, f.windowID, x, y);
      SDL_Event move{};
      move.type = SDL_MOUSEMOTION;
      move.motion.windowID = f.windowID;
      move.motion.state = SDL_BUTTON_LMASK;
      // Two pixels are enough for a move yet stay well inside the 100-unit square, so press and
      // release meet the same target and a click follows.
      move.motion.x = x + 2;
      move.motion.y = y;
      push(move);
      pushButton(SDL_MOUSEBUTTONUP, f.windowID, x + 2, y);
      sent = true;
    } else if ((sent && got.size() >= 5) || turns > 300) {
      pushQuit();
    }
  };
  EXPECT_EQ(backend::runWindow(options), 0);
  // The order matters: the touch begins before the mouse press it brings, and the click comes
  // last, after the touch has ended. MOUSE_MOVE and MOUSE_UP have no listener here, so they are
  // missing from the list.
  EXPECT_EQ(got, (std::vector<std::string>{"touchBegin", "mouseDown", "touchMove", "touchEnd", "click"}));
}

}  // namespace
