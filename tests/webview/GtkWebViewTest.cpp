// The window's web view (WebKitGTK) on a virtual X display (Xvfb), driven
// through pages of the dev server and, for pointer and keys, XTest: loads the
// page did not start never count as its navigation, a frame of another site
// cannot end the application, and the back key and typing work with the
// pointer over the page. One display, one window, one run for all of it.
//
// Without Xvfb, WebKitGTK or XTest the test is skipped, except where the
// environment variable CI is set: there it fails (scripts/setup-deps
// installs all three).

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/h5/H5Page.h"
#include "platform/backend/Window.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/webview/GtkWebView.h"
#include "platform/webview/LocationChangeEvent.h"
#include "platform/net/WebAddress.h"
#include "tests/modules/PagesFixture.h"
#include "tests/support/VirtualDisplay.h"

// Last: Xlib's macros (None, Status, True ...) would clash with names above.
#ifdef MOSSGATE_HAVE_XTEST
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace {

using flash::events::Event;
using flash::events::Listener;
using flash::events::LocationChangeEvent;
using quillhaven::modules::h5::H5Page;

using mossgate::testing::ScopedEnv;
using mossgate::testing::VirtualDisplay;

class GtkWebViewTest : public mossgate::testing::PagesFixture {};

// What one page heard of its view while loading and after.
struct Watched {
  std::shared_ptr<H5Page> page;
  std::string expectedLocation;
  std::vector<std::string> asked;     // LOCATION_CHANGING locations
  std::vector<std::string> referrers; // and who asked
};

TEST_F(GtkWebViewTest, PagesInTheWindow) {
#ifndef MOSSGATE_HAVE_XTEST
  SKIP_OR_FAIL("built without XTest (libxtst-dev)");
#else
  if (!flash::media::GtkWebView::available()) SKIP_OR_FAIL("built without WebKitGTK");
  VirtualDisplay display;
  if (std::string why = display.start(); !why.empty()) SKIP_OR_FAIL(why);
  ScopedEnv displayEnv("DISPLAY", display.name());
  ScopedEnv videoEnv("SDL_VIDEODRIVER", "x11");
  ScopedEnv audioEnv("SDL_AUDIODRIVER", "dummy");
  // No accessibility bus: its D-Bus connection is kept for the life of the
  // process, which the checked build would report as a leak.
  ScopedEnv atBridge("NO_AT_BRIDGE", "1");
  ScopedEnv a11y("GTK_A11Y", "none");
  Display* x = XOpenDisplay(display.name().c_str());
  ASSERT_NE(x, nullptr);
  std::unique_ptr<Display, int (*)(Display*)> closeX(x, XCloseDisplay);

  // A second site: the same files on another port.
  mossgate::devserver::DevServer away(DevServerFixture::root);
  away.start();
  const std::string own = url("/framed.html");
  writeFile("plain.html", page("Plain"));
  writeFile("index.html", page("Home"));
  writeFile("dir/index.html", page("Folder"));
  writeFile("second.html", page("Second"));
  writeFile("inner.html", page("Inner"));
  server->redirect("/moved.html", "/plain.html");
  // The page's own frame goes elsewhere by itself; the other site's frame
  // asks for the commands, on its own and through the page.
  writeFile("local.html", "<html><body>local<script>onload = function() { setTimeout(function() { location.href = "
                          "'inner.html'; }, 50); };</script></body></html>");
  writeFile("frame.html", "<html><body>foreign<script>onload = function() {"
                          " location.href = '#[cmd_exitapp]';"
                          " setTimeout(function() { top.location.href = '" + own + "#[cmd_exitapp]'; }, 100);"
                          " setTimeout(function() { top.location.href = '" + own + "#[cmd_showad]'; }, 400);"
                          "};</script></body></html>");
  writeFile("framed.html", "<html><head><title>Framed</title></head><body><p>Framed</p>"
                           "<iframe src=\"local.html\"></iframe><iframe src=\"" + away.url("/frame.html") +
                               "\"></iframe></body></html>");
  writeFile("keys.html",
            "<html><head><title>Keys</title></head><body style=\"margin:0\">"
            "<input id=\"t\" style=\"position:absolute;left:0;top:0;width:200px;height:40px\""
            " onfocus=\"document.title = 'focused'\" oninput=\"document.title = 'typed:' + this.value\">"
            "<a href=\"#[cmd_exitapp]\" style=\"position:absolute;left:0;top:100px;width:200px;height:40px;"
            "display:block\">exit</a></body></html>");

  int ads = 0;
  quillhaven::core::GameOpenAPI::services.showInterstitialAd = [&ads] { ++ads; };
  int backKeys = 0;
  flash::desktop::NativeApplication::nativeApplication()->addEventListener(
      flash::events::KeyboardEvent::KEY_DOWN, Listener::withToken(this, [&backKeys](Event& e) {
        if (static_cast<flash::events::KeyboardEvent&>(e).keyCode == flash::ui::Keyboard::BACK) ++backKeys;
      }), false, 100);  // ahead of the open page, which keeps the key to itself

  // Loaded in the background as the house ads are: reloading, native links.
  std::vector<Watched> loads = {
      {nullptr, url("/plain.html"), {}, {}},  // redirected by the server
      {nullptr, url("/dir/"), {}, {}},        // a folder without its "/"
      {nullptr, url("/"), {}, {}},            // an address WebKit completes
      {nullptr, url("/framed.html"), {}, {}}, // frames of its own and of another site
  };
  const std::string listed[] = {url("/moved.html"), url("/dir"),
                                "http://127.0.0.1:" + std::to_string(server->port()), url("/framed.html")};
  std::shared_ptr<H5Page> keys;

  SDL_Window* window = nullptr;
  // The view of the open page in screen pixels.
  auto viewAt = [&](double px, double py) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    const auto& port = keys->view()->viewPort();
    const auto p = stage()->screenMatrix().transform({port.x, port.y});
    return std::pair<int, int>{wx + static_cast<int>(p.x + px), wy + static_cast<int>(p.y + py)};
  };
  auto pointTo = [&](double px, double py) {
    auto [sx, sy] = viewAt(px, py);
    XTestFakeMotionEvent(x, -1, sx, sy, 0);
    XFlush(x);
  };
  auto click = [&](double px, double py) {
    pointTo(px, py);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
  };
  auto press = [&](KeySym key) {
    const KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XFlush(x);
  };
  auto requested = [&](const std::string& path) {
    for (const auto& r : server->requests())
      if (r == "GET " + path) return true;
    return false;
  };
  auto allReady = [&] {
    for (const auto& w : loads)
      if (!w.page->isReady()) return false;
    return keys->isReady();
  };

  // The steps: each waits for its condition, then acts.
  struct Step {
    const char* name;
    std::function<bool()> ready;
    std::function<void()> act;
  };
  int settle = 0;  // turns to let pointer and focus changes through
  auto settled = [&settle] { return --settle <= 0; };
  // Whether the pointer is over a window inside the game's: the view.
  auto pointerInView = [&] {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    Window rootBack = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(x, info.info.x11.window, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) && child != 0;
  };
  // Clicks again every so many turns until `done`: the view may not be
  // placed yet when the first click comes.
  int turns = 0;
  auto clickUntil = [&](double px, double py, const std::function<bool()>& done) {
    return [&, px, py, done] {
      if (done()) return true;
      if (++turns % 30 == 0) click(px, py);
      return false;
    };
  };
  const std::vector<Step> steps = {
      {"make the pages", [] { return true; },
       [&] {
         for (size_t i = 0; i < loads.size(); ++i) {
           auto& w = loads[i];
           w.page = std::make_shared<H5Page>(listed[i], 0, 300, 200, true, true);
           w.page->view()->addEventListener(LocationChangeEvent::LOCATION_CHANGING,
                                            Listener::withToken(this, [&w](Event& e) {
                                              auto& change = static_cast<LocationChangeEvent&>(e);
                                              w.asked.push_back(change.location);
                                              w.referrers.push_back(change.referrer);
                                            }));
         }
         keys = std::make_shared<H5Page>(url("/keys.html"), 0, 400, 300, false, false);
       }},
      {"loaded in the background", [&] { return allReady() && ads == 1 && requested("/inner.html"); },
       [&] {
         for (size_t i = 0; i < loads.size(); ++i) {
           const auto& w = loads[i];
           EXPECT_EQ(w.page->location(), w.expectedLocation) << listed[i];
           if (i + 1 < loads.size()) {
             EXPECT_TRUE(w.asked.empty()) << listed[i] << ": " << w.asked.front();
           }
         }
         // Only what the other site's frame asked of the page itself.
         const auto& framed = loads.back();
         EXPECT_EQ(framed.asked, (std::vector<std::string>{own + "#[cmd_exitapp]", own + "#[cmd_showad]"}));
         for (const auto& r : framed.referrers)
           EXPECT_EQ(flash::net::WebAddress::origin(r), flash::net::WebAddress::origin(away.url("/"))) << r;
         EXPECT_FALSE(player().exitRequested()) << "the other site's frame ended the application";
         EXPECT_TRUE(flash::net::navigatedURLs().empty()) << flash::net::navigatedURLs().front();
         keys->open();
         settle = 10;
       }},
      {"open the page", settled,
       [&] {
         pointTo(300, 200);
         keys->view()->navigate(url("/second.html"));
       }},
      {"a second page", [&] { return keys->view()->title() == "Second" && keys->view()->isHistoryBackEnabled(); },
       [&] {
         EXPECT_TRUE(pointerInView()) << "the keys below must go to the view";
         press(XK_Escape);
       }},
      {"Escape over the page steps back",
       [&] { return keys->location() == url("/keys.html") && keys->view()->title() == "Keys"; },
       [&] {
         EXPECT_TRUE(keys->isOpen());
         EXPECT_EQ(backKeys, 1);
         press(XK_BackSpace);
       }},
      {"Backspace over the page closes it at its first page", [&] { return !keys->isOpen(); },
       [&] {
         EXPECT_EQ(backKeys, 2);
         EXPECT_FALSE(toastShown()) << "the page had the key";
         keys->open();
         settle = 10;
       }},
      {"open it again", settled, [&] { click(100, 20); }},
      {"into the text field", clickUntil(100, 20, [&] { return keys->view()->title() == "focused"; }),
       [&] {
         press(XK_a);
         press(XK_b);
         press(XK_BackSpace);
         press(XK_c);
       }},
      {"typing reaches the page", [&] { return keys->view()->title() == "typed:ac"; },
       [&] {
         EXPECT_TRUE(keys->isOpen());
         EXPECT_EQ(keys->location(), url("/keys.html"));
         EXPECT_EQ(backKeys, 2) << "Backspace in a text field is the field's";
         press(XK_Escape);
       }},
      {"Escape in the text field closes the page", [&] { return !keys->isOpen(); },
       [&] {
         EXPECT_EQ(backKeys, 3);
         keys->open();
         settle = 10;
       }},
      {"open it a third time", settled, [&] { click(100, 120); }},
      // The page's own link to its exit command ends the run.
      {"the page's own exit link", clickUntil(100, 120, [] { return false; }), [] {}},
  };

  flash::backend::WindowOptions options;
  size_t at = 0;
  auto stepStarted = std::chrono::steady_clock::now();
  options.onFrame = [&](const flash::backend::WindowFrame& f) {
    if (!window) window = SDL_GetWindowFromID(f.windowID);
    if (at >= steps.size()) return;
    if (steps[at].ready()) {
      steps[at].act();
      ++at;
      stepStarted = std::chrono::steady_clock::now();
      return;
    }
    if (std::chrono::steady_clock::now() - stepStarted > std::chrono::seconds(30)) {
      ADD_FAILURE() << "still waiting: " << steps[at].name << " (back keys " << backKeys << ", at "
                    << (keys ? keys->location() : "") << ", titled " << (keys && keys->view() ? keys->view()->title() : "")
                    << ")";
      at = steps.size() + 1;
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  };
  options.profile.screenWidth = 1136;
  options.profile.screenHeight = 640;
  options.sound = false;
  EXPECT_EQ(flash::backend::runWindow(options), 0);
  EXPECT_EQ(at + 1, steps.size()) << "the run ended early";
  EXPECT_EQ(flash::desktop::NativeApplication::nativeApplication()->exitRequested(), 0)
      << "the page's own exit command ends the application";
  EXPECT_TRUE(flash::net::navigatedURLs().empty());
  loads.clear();
  keys.reset();
  away.stop();
#endif
}

}  // namespace
