// The window's web view (WebKitGTK) on a virtual X display (Xvfb), driven
// through pages of the dev server and, for pointer and keys, XTest.
//
// PagesInTheWindow: loads the page did not start never count as its
// navigation, a frame of another site cannot end the application, and the
// back key and typing work with the pointer over the page, typing right
// after a click included.
// NavigationsThePageStarts: a native-links page opens where its script or
// link goes, commands appended to another document's address are obeyed and
// never requested, window.open is followed, and an exit ad whose address
// redirects to another host ends the game with its own exit command.
//
// Without Xvfb, WebKitGTK or XTest the tests are skipped, except where the
// environment variable CI is set: there they fail (scripts/setup-deps
// installs all three).

#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/h5/H5Page.h"
#include "modules/h5/LocationCommand.h"
#include "platform/backend/Window.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/net/WebAddress.h"
#include "platform/webview/GtkWebView.h"
#include "platform/webview/LocationChangeEvent.h"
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

// The display of the tests of this process: GTK keeps its connection to the
// first display it opened for the life of the process (and ends the process
// when that display goes), so every window test here shares one, stopped
// after the last test.
class SharedDisplay : public ::testing::Environment {
 public:
  static VirtualDisplay& get() { return *display(); }
  void TearDown() override { display()->stop(); }

 private:
  static VirtualDisplay* display() {
    static auto* d = new VirtualDisplay();
    return d;
  }
};
[[maybe_unused]] auto* const sharedDisplayEnvironment = ::testing::AddGlobalTestEnvironment(new SharedDisplay);


// What one page heard of its view.
struct Watched {
  std::shared_ptr<H5Page> page;
  std::string expectedLocation;
  std::vector<std::string> asked;      // LOCATION_CHANGING locations
  std::vector<std::string> referrers;  // and who asked

  // Listens to the page's view (made when the page loads at once).
  void watch(void* token) {
    page->view()->addEventListener(LocationChangeEvent::LOCATION_CHANGING,
                                   Listener::withToken(token, [this](Event& e) {
                                     auto& change = static_cast<LocationChangeEvent&>(e);
                                     asked.push_back(change.location);
                                     referrers.push_back(change.referrer);
                                   }));
  }
};

// One step of a run in the window: waits for its condition, then acts.
struct Step {
  const char* name;
  std::function<bool()> ready;
  std::function<void()> act;
};

class GtkWebViewTest : public mossgate::testing::PagesFixture {
 protected:
#ifdef MOSSGATE_HAVE_XTEST
  // Starts the display; false (with the test skipped or failed) when it cannot.
  std::string startDisplay() {
    if (!flash::media::GtkWebView::available()) return "built without WebKitGTK";
    VirtualDisplay& display = SharedDisplay::get();
    if (display.name().empty())
      if (std::string why = display.start(); !why.empty()) return why;
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"DISPLAY", display.name()},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"SDL_AUDIODRIVER", "dummy"},
                                      // No accessibility bus: its D-Bus connection is kept for the life
                                      // of the process, which the checked build would report as a leak.
                                      {"NO_AT_BRIDGE", "1"},
                                      {"GTK_A11Y", "none"}})
      env.push_back(std::make_unique<ScopedEnv>(name, value));
    x = XOpenDisplay(display.name().c_str());
    return x ? "" : "cannot open the display";
  }
  void TearDown() override {
    if (x) XCloseDisplay(x);
    x = nullptr;
    env.clear();
    PagesFixture::TearDown();
  }

  // A point of the open page `p`'s view in screen pixels.
  std::pair<int, int> viewAt(const H5Page& p, double px, double py) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    const auto& port = p.view()->viewPort();
    const auto at = stage()->screenMatrix().transform({port.x, port.y});
    return {wx + static_cast<int>(at.x + px), wy + static_cast<int>(at.y + py)};
  }
  void pointTo(const H5Page& p, double px, double py) {
    auto [sx, sy] = viewAt(p, px, py);
    XTestFakeMotionEvent(x, -1, sx, sy, 0);
    XFlush(x);
  }
  void click(const H5Page& p, double px, double py) {
    pointTo(p, px, py);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
  }
  void press(KeySym key) {
    const KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XFlush(x);
  }
  // Clicks again every two seconds until `done`: the view may not be placed,
  // or its page not shown yet, when the first click comes. Once the page has
  // `heard` the click (it asked about the navigation) it is not clicked
  // again: on a busy machine a navigation may take longer than that, and a
  // second click would start it a second time. (Seconds, not turns: how
  // fast the turns come depends on the frame rate earlier tests left.)
  std::function<bool()> clickUntil(const std::shared_ptr<H5Page>& p, double px, double py,
                                   std::function<bool()> done, std::function<bool()> heard = [] { return false; }) {
    return [this, &p, px, py, done, heard, last = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
      if (done()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (!last) last = now;
      if (p->isOpen() && !heard() && now - *last >= std::chrono::seconds(2)) {
        click(*p, px, py);
        last = now;
      }
      return false;
    };
  }
  // Whether the pointer is over a window inside the game's: the view.
  bool pointerInView() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return false;
    Window rootBack = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    return XQueryPointer(x, info.info.x11.window, &rootBack, &child, &rx, &ry, &wx, &wy, &mask) && child != 0;
  }
  int requestsFor(const std::string& path) const {
    int n = 0;
    for (const auto& r : server->requests()) n += r == "GET " + path;
    return n;
  }
  std::vector<std::string> requestsHolding(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& r : server->requests())
      if (r.find(text) != std::string::npos) found.push_back(r);
    return found;
  }

  // Runs the window through `steps`; `state` says where things are when a
  // step waits too long. Returns the window's exit status.
  int run(const std::vector<Step>& steps, const std::function<std::string()>& state) {
    flash::backend::WindowOptions options;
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
        ADD_FAILURE() << "still waiting: " << steps[at].name << " (" << state() << ")";
        at = steps.size() + 1;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    };
    options.profile.screenWidth = 1136;
    options.profile.screenHeight = 640;
    options.sound = false;
    options.openLinks = false;
    return flash::backend::runWindow(options);
  }

  std::vector<std::unique_ptr<ScopedEnv>> env;
  Display* x = nullptr;
  SDL_Window* window = nullptr;
  size_t at = 0;  // the step under way
  int settle = 0;  // turns to let pointer and focus changes through
  std::function<bool()> settled = [this] { return --settle <= 0; };
#endif
};

TEST_F(GtkWebViewTest, PagesInTheWindow) {
#ifndef MOSSGATE_HAVE_XTEST
  SKIP_OR_FAIL("built without XTest (libxtst-dev)");
#else
  if (std::string why = startDisplay(); !why.empty()) SKIP_OR_FAIL(why);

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
  // The other site's frame sends the page to another document of the page's
  // own site, with the exit command appended.
  const std::string awayExit = url("/x.html[cmd_exitapp]");
  writeFile("frame2.html", "<html><body>foreign<script>onload = function() { top.location.href = '" + awayExit +
                               "'; };</script></body></html>");
  writeFile("framed2.html", "<html><head><title>Framed again</title></head><body><iframe src=\"" +
                                away.url("/frame2.html") + "\"></iframe></body></html>");
  // Two text fields (the first tells when it has the focus), the page's
  // title showing what they hold, and a link to the page's exit command.
  writeFile("keys.html",
            "<html><head><title>Keys</title></head><body style=\"margin:0\">"
            "<input id=\"a\" style=\"position:absolute;left:0;top:0;width:200px;height:40px\""
            " onfocus=\"document.title = 'focused'\" oninput=\"typed()\">"
            "<input id=\"b\" style=\"position:absolute;left:0;top:50px;width:200px;height:40px\" oninput=\"typed()\">"
            "<a href=\"#[cmd_exitapp]\" style=\"position:absolute;left:0;top:100px;width:200px;height:40px;"
            "display:block\">exit</a><script>function typed() {"
            " document.title = 'A:' + document.getElementById('a').value + ' B:' + document.getElementById('b').value;"
            "}</script></body></html>");

  int ads = 0;
  quillhaven::core::GameOpenAPI::services.showInterstitialAd = [&ads] { ++ads; };
  int backKeys = 0;
  flash::desktop::NativeApplication::nativeApplication()->addEventListener(
      flash::events::KeyboardEvent::KEY_DOWN, Listener::withToken(this, [&backKeys](Event& e) {
        if (static_cast<flash::events::KeyboardEvent&>(e).keyCode == flash::ui::Keyboard::BACK) ++backKeys;
      }), false, 100);  // ahead of the open page, which keeps the key to itself

  // Loaded in the background as the house ads are: reloading, native links.
  std::vector<Watched> loads = {
      {nullptr, url("/plain.html"), {}, {}},    // redirected by the server
      {nullptr, url("/dir/"), {}, {}},          // a folder without its "/"
      {nullptr, url("/"), {}, {}},              // an address WebKit completes
      {nullptr, url("/framed.html"), {}, {}},   // frames of its own and of another site
      {nullptr, url("/framed2.html"), {}, {}},  // the other site's frame sends it elsewhere
  };
  const std::string listed[] = {url("/moved.html"), url("/dir"),
                                "http://127.0.0.1:" + std::to_string(server->port()), url("/framed.html"),
                                url("/framed2.html")};
  std::shared_ptr<H5Page> keys;
  auto allReady = [&] {
    for (const auto& w : loads)
      if (!w.page->isReady()) return false;
    return keys->isReady();
  };
  auto title = [&] { return keys->view()->title(); };

  const std::vector<Step> steps = {
      {"make the pages", [] { return true; },
       [&] {
         for (size_t i = 0; i < loads.size(); ++i) {
           loads[i].page = std::make_shared<H5Page>(listed[i], 0, 300, 200, true, true);
           loads[i].watch(this);
         }
         keys = std::make_shared<H5Page>(url("/keys.html"), 0, 400, 300, false, false);
       }},
      {"loaded in the background",
       [&] { return allReady() && ads == 1 && requestsFor("/inner.html") > 0 && !loads.back().asked.empty(); },
       [&] {
         for (size_t i = 0; i < loads.size(); ++i) {
           const auto& w = loads[i];
           EXPECT_EQ(w.page->location(), w.expectedLocation) << listed[i];
           if (i + 2 < loads.size()) {
             EXPECT_TRUE(w.asked.empty()) << listed[i] << ": " << w.asked.front();
           }
         }
         // Only what the other site's frames asked of the page itself, as
         // asked by the other site.
         const auto& framed = loads[loads.size() - 2];
         EXPECT_EQ(framed.asked, (std::vector<std::string>{own + "#[cmd_exitapp]", own + "#[cmd_showad]"}));
         const auto& framed2 = loads.back();
         EXPECT_EQ(framed2.asked, std::vector<std::string>{awayExit});
         for (const auto* w : {&framed, &framed2})
           for (const auto& r : w->referrers)
             EXPECT_EQ(flash::net::WebAddress::origin(r), flash::net::WebAddress::origin(away.url("/"))) << r;
         EXPECT_FALSE(player().exitRequested()) << "the other site's frame ended the application";
         EXPECT_TRUE(flash::net::navigatedURLs().empty()) << flash::net::navigatedURLs().front();
         keys->open();
         settle = 10;
       }},
      {"open the page", settled,
       [&] {
         pointTo(*keys, 300, 200);
         keys->view()->navigate(url("/second.html"));
       }},
      {"a second page", [&] { return title() == "Second" && keys->view()->isHistoryBackEnabled(); },
       [&] {
         EXPECT_TRUE(pointerInView()) << "the keys below must go to the view";
         press(XK_Escape);
       }},
      {"Escape over the page steps back",
       [&] { return keys->location() == url("/keys.html") && title() == "Keys"; },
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
      {"open it again", settled, [&] { click(*keys, 100, 20); }},
      {"into the text field", clickUntil(keys, 100, 20, [&] { return title() == "focused"; }),
       [&] {
         press(XK_a);
         press(XK_b);
         press(XK_BackSpace);
         press(XK_c);
       }},
      // From here on each click is followed by its keys at once.
      // From here on each click is followed by its keys at once; each round
      // ends in a title none of its steps on the way shows.
      {"typing reaches the page", [&] { return title() == "A:ac B:"; },
       [&] {
         EXPECT_EQ(backKeys, 2) << "Backspace in a text field is the field's";
         click(*keys, 100, 70);
         for (KeySym k : {XK_e, XK_f, XK_BackSpace, XK_g}) press(k);
       }},
      {"typed into the second field right after the click", [&] { return title() == "A:ac B:eg"; },
       [&] {
         click(*keys, 100, 20);
         for (KeySym k : {XK_x, XK_BackSpace, XK_BackSpace, XK_y}) press(k);
       }},
      {"typed into the first field right after the click", [&] { return title() == "A:ay B:eg"; },
       [&] {
         click(*keys, 100, 70);
         for (KeySym k : {XK_h, XK_BackSpace, XK_i}) press(k);
       }},
      {"and the second again", [&] { return title() == "A:ay B:egi"; },
       [&] {
         EXPECT_TRUE(keys->isOpen());
         EXPECT_EQ(keys->location(), url("/keys.html"));
         EXPECT_EQ(backKeys, 2) << "Backspace in a text field is the field's";
         // Beside the fields, Backspace is the back key again at once.
         click(*keys, 300, 250);
         press(XK_BackSpace);
       }},
      {"Backspace right after a click beside the fields closes the page", [&] { return !keys->isOpen(); },
       [&] {
         EXPECT_EQ(backKeys, 3);
         EXPECT_EQ(title(), "A:ay B:egi");
         keys->open();
         settle = 10;
       }},
      {"open it a third time", settled, [&] { click(*keys, 100, 20); }},
      {"into the first field", clickUntil(keys, 100, 20, [&] { return title() == "focused"; }),
       [&] { press(XK_Escape); }},
      {"Escape in the text field closes the page", [&] { return !keys->isOpen(); },
       [&] {
         EXPECT_EQ(backKeys, 4);
         keys->open();
         settle = 10;
       }},
      {"open it a fourth time", settled, [&] { click(*keys, 100, 120); }},
      // The page's own link to its exit command ends the run.
      {"the page's own exit link", clickUntil(keys, 100, 120, [] { return false; }), [] {}},
  };

  EXPECT_EQ(run(steps,
                [&] {
                  return "back keys " + std::to_string(backKeys) + ", at " + (keys ? keys->location() : "") +
                         ", titled " + (keys && keys->view() ? title() : "");
                }),
            0);
  EXPECT_EQ(at + 1, steps.size()) << "the run ended early";
  EXPECT_EQ(flash::desktop::NativeApplication::nativeApplication()->exitRequested(), 0)
      << "the page's own exit command ends the application";
  EXPECT_TRUE(flash::net::navigatedURLs().empty());
  EXPECT_EQ(requestsHolding("/x.html"), std::vector<std::string>{}) << "a command is never requested";
  loads.clear();
  keys.reset();
  away.stop();
#endif
}

// The pages of a native-links page (the more-games page, the house and exit
// ads) and of the app wall, which follows its links inside.
TEST_F(GtkWebViewTest, NavigationsThePageStarts) {
#ifndef MOSSGATE_HAVE_XTEST
  SKIP_OR_FAIL("built without XTest (libxtst-dev)");
#else
  if (std::string why = startDisplay(); !why.empty()) SKIP_OR_FAIL(why);
  // A link filling the top of a page.
  auto link = [](const std::string& href, int top = 0) {
    return "<a href=\"" + href + "\" style=\"position:absolute;left:0;top:" + std::to_string(top) +
           "px;width:300px;height:60px;display:block\">" + href + "</a>";
  };
  auto body = [](const std::string& title, const std::string& content) {
    return "<html><head><title>" + title + "</title></head><body style=\"margin:0\">" + content + "</body></html>";
  };
  writeFile("more.html", body("More", link("/games.html") +
                                          "<script>if (location.search == '?script') setTimeout(function() {"
                                          " location.href = '/target.html'; }, 50);</script>"));
  writeFile("wall.html", body("Wall", link("other.html") +
                                          "<button onclick=\"window.open('/popup.html')\" style=\"position:absolute;"
                                          "left:0;top:70px;width:300px;height:60px\">open</button>"));
  writeFile("popup.html", body("Popup", link("wall.html#[cmd_close]")));
  const std::string toUrl = "x.html[cmd_tourl]http://games.example/t";
  writeFile("other.html", body("Other", link(toUrl)));
  writeFile("exit.html", body("Exit", link("#[cmd_exitapp]")));
  // The exit ad's address leads to another host.
  const std::string landed = "http://localhost:" + std::to_string(server->port()) + "/exit.html";
  server->redirect("/redir", landed);

  Watched scripted{std::make_shared<H5Page>(url("/more.html?script"), -1, 300, 200, true, true), "", {}, {}};
  Watched clicked{std::make_shared<H5Page>(url("/more.html"), -1, 300, 200, true, true), "", {}, {}};
  Watched wall{std::make_shared<H5Page>(url("/wall.html"), -1, 400, 300, true, false), "", {}, {}};
  // Loaded in the background, as the exit ad is (made in the window).
  std::shared_ptr<H5Page> exitAd;
  auto open = [this](Watched& w) {
    w.page->open();
    w.watch(this);
    settle = 10;
  };
  auto navigated = [] { return flash::net::navigatedURLs(); };
  auto wallTitle = [&] { return wall.page->view() ? wall.page->view()->title() : ""; };

  const std::vector<Step> steps = {
      {"open the page whose script goes elsewhere", [] { return true; },
       [&] {
         exitAd = std::make_shared<H5Page>(url("/redir"), 0, 300, 200, true, true);
         open(scripted);
       }},
      {"the script's target opens outside", [&] { return navigated().size() == 1; },
       [&] {
         EXPECT_EQ(navigated(), std::vector<std::string>{url("/target.html")});
         EXPECT_EQ(scripted.asked, std::vector<std::string>{url("/target.html")});
         EXPECT_FALSE(scripted.page->isOpen());
         open(clicked);
       }},
      {"open the page with a link", [&] { return settled() && clicked.page->isReady(); },
       [&] { click(*clicked.page, 100, 30); }},
      {"the link's target opens outside", clickUntil(
           clicked.page, 100, 30, [&] { return navigated().size() == 2; },
           [&] { return !clicked.asked.empty(); }),
       [&] {
         EXPECT_EQ(navigated().back(), url("/games.html"));
         EXPECT_EQ(clicked.asked, std::vector<std::string>{url("/games.html")});
         EXPECT_FALSE(clicked.page->isOpen());
         open(wall);
       }},
      {"open the wall", [&] { return settled() && wall.page->isReady(); }, [&] { click(*wall.page, 100, 100); }},
      {"window.open", clickUntil(
           wall.page, 100, 100, [&] { return wallTitle() == "Popup"; }, [&] { return !wall.asked.empty(); }),
       [&] {
         EXPECT_EQ(wall.asked, std::vector<std::string>{url("/popup.html")});
         EXPECT_EQ(wall.page->location(), url("/popup.html"));
         click(*wall.page, 100, 30);
       }},
      {"the close command on the wall's address", clickUntil(
           wall.page, 100, 30, [&] { return !wall.page->isOpen(); }, [&] { return wall.asked.size() > 1; }),
       [&] {
         EXPECT_EQ(wall.asked.back(), url("/wall.html#[cmd_close]"));
         EXPECT_EQ(navigated().size(), 2u);
         wall.asked.clear();
         open(wall);
       }},
      {"open the wall again", [&] { return settled() && wall.page->isReady(); }, [&] { click(*wall.page, 100, 30); }},
      {"a link inside the wall", clickUntil(
           wall.page, 100, 30, [&] { return wallTitle() == "Other"; }, [&] { return !wall.asked.empty(); }),
       [&] {
         EXPECT_EQ(wall.asked, std::vector<std::string>{url("/other.html")});
         click(*wall.page, 100, 30);
       }},
      {"the store command on another address",
       clickUntil(
           wall.page, 100, 30, [&] { return !wall.page->isOpen(); }, [&] { return wall.asked.size() > 1; }),
       [&] {
         EXPECT_EQ(navigated().back(), "http://games.example/t");
         ASSERT_EQ(wall.asked.size(), 2u);
         EXPECT_EQ(quillhaven::modules::h5::LocationCommand::decode(wall.asked.back()), url("/" + toUrl));
         exitAd->open();
         settle = 10;
       }},
      {"open the exit ad", [&] { return settled() && exitAd->isReady(); },
       [&] {
         EXPECT_EQ(exitAd->location(), landed);
         click(*exitAd, 100, 30);
       }},
      // Its own exit command ends the run.
      {"the exit ad's exit link", clickUntil(exitAd, 100, 30, [] { return false; }), [] {}},
  };

  EXPECT_EQ(run(steps,
                [&] {
                  return "wall at " + wall.page->location() + ", titled " + wallTitle() + ", " +
                         std::to_string(navigated().size()) + " opened outside";
                }),
            0);
  EXPECT_EQ(at + 1, steps.size()) << "the run ended early";
  EXPECT_EQ(flash::desktop::NativeApplication::nativeApplication()->exitRequested(), 0)
      << "the exit ad's own exit command ends the application";
  // What the pages were kept from loading never reached the server.
  EXPECT_EQ(requestsFor("/target.html"), 0);
  EXPECT_EQ(requestsFor("/games.html"), 0);
  EXPECT_EQ(requestsFor("/wall.html"), 2) << "opened twice; the close command is not a load";
  EXPECT_EQ(requestsFor("/popup.html"), 1);
  EXPECT_EQ(requestsFor("/other.html"), 1);
  EXPECT_EQ(requestsHolding("/x.html"), std::vector<std::string>{});
  EXPECT_EQ(requestsHolding("cmd_"), std::vector<std::string>{});
#endif
}

}  // namespace
