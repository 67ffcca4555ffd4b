// The window on an X server without a window manager (Xvfb, as a kiosk
// runs one).
//
// Full screen: nothing answers a full-screen request there (F11, or
// --fullscreen at the start), and the window keeps its size, though SDL
// takes the desktop's size for the window's. The stage stays laid out for
// the size the window really has, so the whole stage shows in it (its
// bottom right corner too), and a second F11 leaves it so. Where the window
// system does change the window's size (a window manager, or the kiosk's
// own tools), the stage follows it there and back.
//
// Portrait: the program's window for a record that asks for a portrait
// stage is upright, as the device is held for it.
//
// What the window shows is read back from the X server. Without Xvfb or
// Xlib the tests are skipped, except where the environment variable CI is
// set: there they fail.

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "platform/backend/Window.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Sprite.h"
#include "platform/runtime/Player.h"
#include "tests/support/GameRecord.h"
#include "tests/support/VirtualDisplay.h"

// Last: Xlib's macros (None, Status, True ...) would clash with names above.
#ifdef MOSSGATE_HAVE_XTEST
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

#ifdef MOSSGATE_HAVE_XTEST

using flash::backend::WindowFrame;
using flash::backend::WindowOptions;
using flash::runtime::Player;
using mossgate::testing::ScopedEnv;
using mossgate::testing::VirtualDisplay;

constexpr int kScreenW = 1280, kScreenH = 800;  // the X server's screen
constexpr int kWindowW = 900, kWindowH = 600;   // the device's screen: the window as it opens
constexpr uint32_t kStageColor = 0x336699, kCornerColor = 0xCC0000;

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// The game's window as the X server has it, through a connection of the test's own.
class ServerView {
 public:
  explicit ServerView(Display* x) : x_(x) {}

  static ::Window idOf(unsigned sdlWindowId) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
  }
  // {0, 0} when the server cannot say.
  std::pair<int, int> size(::Window w) const {
    XWindowAttributes a{};
    auto old = XSetErrorHandler(ignoreErrors);
    const bool got = XGetWindowAttributes(x_, w, &a) != 0;
    XSetErrorHandler(old);
    return got ? std::pair{a.width, a.height} : std::pair{0, 0};
  }
  // 0xRRGGBB of what the window shows at (px, py); 0xFFFFFFFF when it shows nothing there.
  uint32_t pixel(::Window w, int px, int py) const {
    auto old = XSetErrorHandler(ignoreErrors);
    XImage* image = XGetImage(x_, w, px, py, 1, 1, AllPlanes, ZPixmap);
    XSetErrorHandler(old);
    if (!image) return 0xFFFFFFFF;
    const uint32_t v = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return v;
  }
  // What a window manager does to grant or take back full screen.
  void resize(::Window w, int x, int y, int width, int height) const {
    XMoveResizeWindow(x_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(x_);
  }

 private:
  Display* x_;
};

// Where the 700 x 480 stage's point (sx, sy) shows in a window of w x h:
// shown whole, centred (the stage's scale mode and alignment).
std::pair<int, int> stagePointIn(int w, int h, double sx, double sy) {
  const double scale = std::min(w / 700.0, h / 480.0);
  return {static_cast<int>((w - 700 * scale) / 2 + sx * scale), static_cast<int>((h - 480 * scale) / 2 + sy * scale)};
}

class WindowOnXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = display.start(kScreenW, kScreenH); !why.empty()) SKIP_OR_FAIL(why);
    env.push_back(std::make_unique<ScopedEnv>("DISPLAY", display.name()));
    env.push_back(std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "x11"));
    env.push_back(std::make_unique<ScopedEnv>("SDL_AUDIODRIVER", "dummy"));
    x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
  }

  // A fresh stage: its colour, and a square in its bottom right corner,
  // which a window drawn for a larger size than it has cuts away.
  static void freshStage() {
    auto& player = Player::instance();
    player.reset({700, 480, 30});
    player.setRoot(std::make_shared<flash::display::MovieClip>());
    player.stage()->setColor(kStageColor);
    auto corner = std::make_shared<flash::display::Sprite>();
    corner->graphics().beginFill(kCornerColor);
    corner->graphics().drawRect(600, 380, 100, 100);
    corner->graphics().endFill();
    player.root()->addChild(corner);
  }

  VirtualDisplay display;
  std::vector<std::unique_ptr<ScopedEnv>> env;
  Display* x = nullptr;
};

TEST_F(WindowOnXServer, TheStageIsLaidOutForTheSizeTheWindowReallyHas) {
  struct Case {
    const char* name;
    bool startFullScreen;
    bool granted;  // the window system makes the window as large as the screen, and back
  };
  const Case cases[] = {
      {"F11 unanswered, then F11 again", false, false},
      {"--fullscreen unanswered, then F11", true, false},
      {"F11 granted by the window system, then taken back", false, true},
  };
  const ServerView server(x);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshStage();
    auto stage = Player::instance().stage();
    WindowOptions options;
    options.profile.screenWidth = kWindowW;
    options.profile.screenHeight = kWindowH;
    options.fullscreen = c.startFullScreen;
    options.sound = false;
    options.webViews = false;

    // 0: as opened; 1: after the first F11; 2: after the second. In each
    // phase the window must settle where it belongs and stay so for a while.
    int phase = 0;
    bool resized = false;  // the window system's move in this phase is made
    Uint32 flippedAt = 0;  // when SDL took this phase's full-screen state
    const Uint32 began = SDL_GetTicks();
    std::string broken;    // the first frame whose stage did not fit its window
    std::ostringstream last;
    options.onFrame = [&](const WindowFrame& f) {
      const Uint32 now = SDL_GetTicks();
      if (now - began > 60000) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        return;
      }
      SDL_Window* window = SDL_GetWindowFromID(f.windowID);
      const ::Window id = ServerView::idOf(f.windowID);
      if (!window || !id) return;
      // SDL's word: full screen asked for at the start and by each F11.
      const bool fullWanted = c.startFullScreen != (phase == 1);
      const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
      if (full != fullWanted) return;
      if (!flippedAt) flippedAt = now;
      // The window system's move, made once SDL has asked.
      const bool grantedNow = c.granted && phase == 1;
      if (c.granted && phase > 0 && !resized) {
        server.resize(id, grantedNow ? 0 : 200, grantedNow ? 0 : 100, grantedNow ? kScreenW : kWindowW,
                      grantedNow ? kScreenH : kWindowH);
        resized = true;
      }
      const auto real = server.size(id);
      const std::pair<int, int> expected = grantedNow ? std::pair{kScreenW, kScreenH} : std::pair{kWindowW, kWindowH};
      const std::pair<int, int> laidOut{stage->fullScreenWidth(), stage->fullScreenHeight()};
      // Where no window system moves the window, it never changes size, and
      // the stage never leaves it.
      if (!c.granted && broken.empty() && (real != expected || laidOut != real)) {
        std::ostringstream o;
        o << "phase " << phase << ": window " << real.first << "x" << real.second << ", stage laid out for "
          << laidOut.first << "x" << laidOut.second << " (SDL: " << f.windowWidth << "x" << f.windowHeight << ")";
        broken = o.str();
      }
      const auto [cx, cy] = stagePointIn(real.first, real.second, 650, 430);
      const auto [mx, my] = stagePointIn(real.first, real.second, 350, 240);
      const uint32_t corner = server.pixel(id, cx, cy), middle = server.pixel(id, mx, my);
      last.str("");
      last << "phase " << phase << ": window " << real.first << "x" << real.second << ", stage laid out for "
           << laidOut.first << "x" << laidOut.second << ", corner " << std::hex << corner << ", middle " << middle
           << std::dec;
      const bool settled =
          real == expected && laidOut == real && corner == kCornerColor && middle == kStageColor;
      if (!settled || now - flippedAt < 1000 || f.pictures == 0) return;
      // Settled, and stayed so for a second: on to the next F11, or the end.
      if (phase == 2) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        ++phase;
        return;
      }
      ++phase;
      resized = false;
      flippedAt = 0;
      for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event key{};
        key.type = type;
        key.key.windowID = f.windowID;
        key.key.keysym.sym = SDLK_F11;
        SDL_PushEvent(&key);
      }
    };
    EXPECT_EQ(flash::backend::runWindow(options), 0);
    EXPECT_EQ(phase, 3) << "the window did not settle; last seen: " << last.str();
    EXPECT_EQ(broken, "") << "the stage left the window's size";
  }
}

// The program's window for the game's record (landscape) and for one that
// asks for a portrait stage, on an iPhone 5 (1136 x 640 held landscape):
// the window has the device's screen's shape, shrunk to fit the X screen.
TEST_F(WindowOnXServer, APortraitRecordOpensTheWindowUpright) {
  namespace fs = std::filesystem;
  const fs::path work = fs::temp_directory_path() / ("mossgate-upright-" + std::to_string(getpid()));
  fs::create_directories(work);
  struct Case {
    const char* aspectRatio;
    double shape;  // width / height
  };
  for (const Case c : {Case{"landscape", 1136.0 / 640}, Case{"portrait", 640.0 / 1136}}) {
    SCOPED_TRACE(c.aspectRatio);
    const fs::path record = work / (std::string(c.aspectRatio) + ".rec");
    mossgate::testing::writeGameRecord(record, [&](auto& source) { source["aspectRatio"] = c.aspectRatio; });
    const std::string data = (work / "data").string();
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("NO_AT_BRIDGE", "1", 1);
      setenv("GTK_A11Y", "none", 1);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      dup2(devNull, 2);
      execl(MOSSGATE_BINARY, MOSSGATE_BINARY, "--device", "iphone5", "--data-dir", data.c_str(), "--config-record",
            record.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The game's top-level window, once it shows (other windows may come and go meanwhile).
    std::pair<int, int> size{0, 0};
    auto old = XSetErrorHandler(ignoreErrors);
    for (int i = 0; i < 600 && size.first == 0; ++i) {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned k = 0; k < count; ++k) {
          char* name = nullptr;
          XWindowAttributes a{};
          if (XFetchName(x, children[k], &name) && name && std::string(name) == "Mossgate" &&
              XGetWindowAttributes(x, children[k], &a) && a.map_state == IsViewable)
            size = {a.width, a.height};
          if (name) XFree(name);
        }
        if (children) XFree(children);
      }
      if (size.first == 0) usleep(50000);
    }
    XSetErrorHandler(old);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_GT(size.first, 0) << "no window showed in 30 s";
    EXPECT_NEAR(static_cast<double>(size.first) / size.second, c.shape, 0.01) << size.first << "x" << size.second;
    EXPECT_LE(size.first, kScreenW);
    EXPECT_LE(size.second, kScreenH);
  }
  fs::remove_all(work);
}

#else

TEST(WindowOnXServer, TheStageIsLaidOutForTheSizeTheWindowReallyHas) {
  SKIP_OR_FAIL("built without Xlib (libx11-dev)");
}

#endif

}  // namespace
