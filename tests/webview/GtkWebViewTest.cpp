// The window's web view (WebKitGTK) on a virtual X display (Xvfb), driven
// through pages of the dev server and, for pointer and keys, XTest.
//
// PagesInTheWindow: loads the page did not start never count as its
// navigation, a frame of another site cannot end the application, and the
// back key and typing work with the pointer over the page, typing right
// after a click included.
// GtkWebViewHosts.NavigationsThePageStarts: what pages start, with the
// pages served from loopback and from the machine's own network address
// (below).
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
#include <cstdio>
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
#include <X11/Xutil.h>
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
  quillhaven::core::GameOpenAPI::services.showPageAd = [&ads] { ++ads; };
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

// A page over an open page (an ad over the app wall) shows, the page under
// it shows again when it closes, and it goes on showing when the page under
// it closes first.
TEST_F(GtkWebViewTest, APageOverAnOpenPageShows) {
#ifndef MOSSGATE_HAVE_XTEST
  SKIP_OR_FAIL("built without XTest (libxtst-dev)");
#else
  if (std::string why = startDisplay(); !why.empty()) SKIP_OR_FAIL(why);
  auto coloured = [](const char* colour) {
    return std::string("<html><body style=\"margin:0;background:") + colour + "\"></body></html>";
  };
  writeFile("under.html", coloured("#30c030"));
  writeFile("over.html", coloured("#c03030"));
  std::shared_ptr<H5Page> under, over;
  // The colour on the screen at a point of the open page `p`.
  auto colourAt = [this](const H5Page& p, double px, double py) -> unsigned long {
    auto [sx, sy] = viewAt(p, px, py);
    XImage* image = XGetImage(x, DefaultRootWindow(x), sx, sy, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
  };
  constexpr unsigned long green = 0x30c030, red = 0xc03030;
  const std::vector<Step> steps = {
      // The wall, full screen; the ad, loaded in the background and centred.
      {"open the wall", [] { return true; },
       [&] {
         under = std::make_shared<H5Page>(url("/under.html"), -1, 0, 0, false, false);
         over = std::make_shared<H5Page>(url("/over.html"), 0, 300, 250, true, true);
         under->open();
       }},
      {"both loaded", [&] { return under->isReady() && over->isReady() && colourAt(*under, 20, 20) == green; },
       [&] { over->open(); }},
      // The wall is hidden while the ad lies within it.
      {"the ad shows over the wall", [&] { return colourAt(*over, 150, 125) == red; }, [&] { over->close(); }},
      {"the wall shows again when the ad has closed", [&] { return colourAt(*under, 350, 240) == green; },
       [&] { over->open(); }},
      {"the ad again", [&] { return over->isReady() && colourAt(*over, 150, 125) == red; },
       [&] { under->close(); }},
      {"the wall closed under the ad", [&] { return !under->isOpen(); }, [&] { settle = 20; }},
      {"and the ad still shows", settled,
       [&] {
         EXPECT_EQ(colourAt(*over, 150, 125), red);
         SDL_Event quit{};
         quit.type = SDL_QUIT;
         SDL_PushEvent(&quit);
       }},
  };
  run(steps, [&] {
    if (!under) return std::string();
    char colours[64];
    std::snprintf(colours, sizeof colours, "%06lx under, %06lx over", colourAt(*under, 20, 20), colourAt(*over, 150, 125));
    return "wall open " + std::to_string(under->isOpen()) + ", ad open " + std::to_string(over->isOpen()) + ", " +
           colours;
  });
  EXPECT_EQ(at, steps.size());
#endif
}

// The machine's own network address, as `hostname -I` gives it (its first
// IPv4 address that is not loopback), or "" when it has none.
std::string ownAddress() {
  std::string out;
  if (FILE* p = popen("hostname -I 2>/dev/null", "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  for (size_t at = 0; at < out.size();) {
    const size_t end = std::min(out.find_first_of(" \n\t", at), out.size());
    const std::string word = out.substr(at, end - at);
    at = end + 1;
    if (word.empty() || word.find(':') != std::string::npos || word.rfind("127.", 0) == 0) continue;
    return word;
  }
  return "";
}

// The navigations the pages start, with the pages served from loopback and
// from the machine's own network address, where WebKit sends requests
// without the headers it sends only to loopback and https: the more-games
// page (native links) by script and by a click, and the app wall: a posted
// form, the Referer, a page that replaces itself and one that moves on while
// it loads, 1000 window.open calls on a click, a frame's own load of the
// wall's address with a command, and the commands on the wall's document
// and on another; then an exit ad whose address redirects to another host.
class GtkWebViewHosts : public GtkWebViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GtkWebViewHosts, NavigationsThePageStarts) {
#ifndef MOSSGATE_HAVE_XTEST
  SKIP_OR_FAIL("built without XTest (libxtst-dev)");
#else
  const bool loopback = std::string(GetParam()) == "loopback";
  const std::string host = loopback ? "127.0.0.1" : ownAddress();
  if (host.empty()) GTEST_SKIP() << "this machine has no network address but loopback (hostname -I)";
  if (std::string why = startDisplay(); !why.empty()) SKIP_OR_FAIL(why);
  // The pages' server; the exit ad's address redirects to another host
  // (the same files under another name for the machine).
  mossgate::devserver::DevServer site(DevServerFixture::root);
  site.listenOn(host);
  site.start();
  auto on = [&site](const std::string& path) { return site.url(path); };
  const std::string elsewhere = "http://" + std::string(loopback ? "localhost" : "127.0.0.1") + ":" +
                                std::to_string(loopback ? site.port() : server->port());

  // A control filling a row of a page.
  auto row = [](int n) {
    return "position:absolute;left:0;top:" + std::to_string(n * 50) + "px;width:400px;height:40px;display:block;";
  };
  auto link = [&row](int n, const std::string& href) {
    return "<a href=\"" + href + "\" style=\"" + row(n) + "\">" + href + "</a>";
  };
  auto body = [](const std::string& title, const std::string& content, const std::string& head = "") {
    return "<html><head><title>" + title + "</title>" + head + "</head><body style=\"margin:0\">" + content +
           "</body></html>";
  };
  writeFile("more.html", body("More", link(0, "/games.html") +
                                          "<script>if (location.search == '?script') setTimeout(function() {"
                                          " location.href = '/target.html'; }, 50);</script>"));
  const std::string toUrl = "x.html[cmd_tourl]http://games.example/t";
  writeFile("wall.html",
            body("Wall", link(0, "other.html") +
                             "<button style=\"" + row(1) +
                             "\" onclick=\"for (var i = 0; i < 1000; i++) window.open('/popup.html?' + i)\">"
                             "open</button>"
                             "<form method=\"post\" action=\"/echo\"><input type=\"hidden\" name=\"p\" value=\"postval\">"
                             "<button style=\"" + row(2) + "\">post</button></form>" +
                             link(3, "/replace.html") + link(4, "/loop.html?n=0") +
                             "<iframe src=\"framed-link.html\" style=\"" + row(5) + "border:0\"></iframe>" +
                             link(6, "#[cmd_showad]") + link(7, "x.html[cmd_showad]") + link(8, toUrl) +
                             // Each step within the document shows in the title.
                             "<script>var steps = 0; onhashchange = function() {"
                             " document.title = 'Wall ' + (++steps) + location.hash; };</script>"));
  writeFile("other.html", body("Other", "<script>document.title = 'Other from ' + document.referrer;</script>"));
  writeFile("popup.html", body("Popup", "<button style=\"" + row(0) +
                                            "\" onclick=\"document.title = 'Answered'\">answer</button>"));
  site.reply("/echo", body("Echo", "posted"), "text/html");
  writeFile("replace.html", body("Replace", "", "<script>location.replace('/replaced.html');</script>"));
  writeFile("replaced.html", body("Replaced", ""));
  writeFile("loop.html", body("Loop", "",
                              "<script>var n = +location.search.slice(3); document.title = 'Loop ' + n;"
                              " if (n < 3) location.href = '/loop.html?n=' + (n + 1);</script>"));
  // The frame's link loads the wall's own address with a command, in the frame.
  writeFile("framed-link.html", body("Frame", "<a href=\"" + on("/wall.html") + "#[cmd_close]\" style=\"" + row(0) +
                                                  "\">frame's own</a>"));
  writeFile("exit.html", body("Exit", link(0, "#[cmd_exitapp]")));
  const std::string landed = elsewhere + "/exit.html";
  site.redirect("/redir", landed);

  int ads = 0;
  quillhaven::core::GameOpenAPI::services.showPageAd = [&ads] { ++ads; };
  Watched scripted{std::make_shared<H5Page>(on("/more.html?script"), -1, 300, 200, true, true), "", {}, {}};
  Watched clicked{std::make_shared<H5Page>(on("/more.html"), -1, 300, 200, true, true), "", {}, {}};
  // The app wall: full screen (the game runs at 1 frame a second meanwhile).
  Watched wall{std::make_shared<H5Page>(on("/wall.html"), -1, 0, 0, false, false), "", {}, {}};
  std::shared_ptr<H5Page> exitAd;
  auto open = [this](Watched& w) {
    w.page->open();
    if (w.asked.empty()) w.watch(this);
    settle = 10;
  };
  auto navigated = [] { return flash::net::navigatedURLs(); };
  auto title = [&] { return wall.page->view() ? wall.page->view()->title() : ""; };
  auto received = [&site](const std::string& line) {
    std::vector<mossgate::devserver::DevServer::Request> found;
    for (const auto& r : site.received())
      if (r.line == line) found.push_back(r);
    return found;
  };
  auto holding = [&site](const std::string& text) {
    std::vector<std::string> found;
    for (const auto& r : site.requests())
      if (r.find(text) != std::string::npos) found.push_back(r);
    return found;
  };
  auto back = [this] { press(XK_Escape); };
  auto wallAt = [&](const std::string& t) { return [&, t] { return title() == t; }; };
  // A click on row `n` of the wall, repeated until the wall asked about a
  // navigation (from when the step began) or `done`.
  auto clickRow = [&](int n, std::function<bool()> done) {
    return [&, n, done, clicking = std::function<bool()>()]() mutable {
      if (!clicking)
        clicking = clickUntil(wall.page, 200, n * 50 + 20, done,
                              [&wall, before = wall.asked.size()] { return wall.asked.size() > before; });
      return clicking();
    };
  };
  size_t asked = 0;  // what the wall had asked when a step began

  const std::vector<Step> steps = {
      {"open the page whose script goes elsewhere", [] { return true; },
       [&] {
         exitAd = std::make_shared<H5Page>(on("/redir"), 0, 300, 200, true, true);
         open(scripted);
       }},
      {"the script's target opens outside", [&] { return navigated().size() == 1; },
       [&] {
         EXPECT_EQ(navigated(), std::vector<std::string>{on("/target.html")});
         EXPECT_EQ(scripted.asked, std::vector<std::string>{on("/target.html")});
         EXPECT_FALSE(scripted.page->isOpen());
         open(clicked);
       }},
      {"open the page with a link", [&] { return settled() && clicked.page->isReady(); },
       [&] { click(*clicked.page, 100, 20); }},
      {"the link's target opens outside",
       clickUntil(clicked.page, 100, 20, [&] { return navigated().size() == 2; },
                  [&] { return !clicked.asked.empty(); }),
       [&] {
         EXPECT_EQ(navigated().back(), on("/games.html"));
         EXPECT_EQ(clicked.asked, std::vector<std::string>{on("/games.html")});
         EXPECT_FALSE(clicked.page->isOpen());
         open(wall);
       }},
      {"open the wall", [&] { return settled() && wall.page->isReady() && title() == "Wall"; }, [] {}},
      {"a link inside the wall", clickRow(0, wallAt("Other from " + on("/wall.html"))),
       [&] {
         EXPECT_EQ(wall.asked, std::vector<std::string>{on("/other.html")});
         const auto got = received("GET /other.html");
         ASSERT_EQ(got.size(), 1u);
         EXPECT_EQ(got[0].referer, on("/wall.html"));
         back();
       }},
      {"back on the wall", wallAt("Wall"), [&] { asked = wall.asked.size(); }},
      {"1000 new windows", clickRow(1, wallAt("Popup")),
       [&] {
         EXPECT_EQ(wall.asked.size(), asked + 1) << "one new window for one click";
         EXPECT_EQ(holding("/popup.html").size(), 1u);
         click(*wall.page, 200, 20);
       }},
      {"a click on the new page is answered", clickUntil(wall.page, 200, 20, wallAt("Answered")),
       [&] {
         EXPECT_EQ(holding("/popup.html").size(), 1u);
         back();
       }},
      {"back on the wall again", wallAt("Wall"), [&] { asked = wall.asked.size(); }},
      {"a posted form", clickRow(2, wallAt("Echo")),
       [&] {
         EXPECT_EQ(wall.asked.back(), on("/echo"));
         const auto got = received("POST /echo");
         ASSERT_EQ(got.size(), 1u) << "the form went as it was made";
         EXPECT_EQ(got[0].body, "p=postval");
         EXPECT_EQ(got[0].referer, on("/wall.html"));
         EXPECT_TRUE(received("GET /echo").empty());
         back();
       }},
      {"back from the form's answer", wallAt("Wall"), [] {}},
      {"a page that replaces itself", clickRow(3, wallAt("Replaced")), [&] { back(); }},
      {"one back key from the page that replaced itself", wallAt("Wall"), [&] { back(); }},
      {"and another closes the wall", [&] { return !wall.page->isOpen(); }, [&] { open(wall); }},
      {"open the wall again", [&] { return settled() && title() == "Wall"; }, [] {}},
      {"a page that moves on while it loads", clickRow(4, wallAt("Loop 3")),
       [&] {
         EXPECT_EQ(holding("/loop.html").size(), 4u);
         back();
       }},
      {"one back key from the page that moved on", wallAt("Wall"), [&] { back(); }},
      {"and another closes the wall again", [&] { return !wall.page->isOpen(); },
       [&] {
         open(wall);
         asked = wall.asked.size();
       }},
      {"the wall once more", [&] { return settled() && title() == "Wall"; }, [] {}},
      // Asked when it has been made, refused and taken back.
      {"the ad command on the wall's own document", clickRow(6, [&] { return ads == 1; }),
       [&] {
         EXPECT_EQ(wall.asked.back(), on("/wall.html#[cmd_showad]"));
         EXPECT_TRUE(wall.page->isOpen());
         EXPECT_EQ(wall.page->location(), on("/wall.html"));
       }},
      {"the refused step is taken back", wallAt("Wall 2"),
       [&] {
         EXPECT_FALSE(wall.page->view()->isHistoryBackEnabled());
         EXPECT_EQ(wall.page->location(), on("/wall.html"));
       }},
      {"the ad command on another document", clickRow(7, [&] { return ads == 2; }),
       [&] {
         EXPECT_EQ(wall.asked.back(), on("/x.html[cmd_showad]"));
         EXPECT_TRUE(wall.page->isOpen());
         settle = 10;
       }},
      {"the wall stays where it was", settled,
       [&] {
         EXPECT_EQ(title(), "Wall 2");
         EXPECT_FALSE(wall.page->view()->isHistoryBackEnabled());
         asked = wall.asked.size();
         click(*wall.page, 200, 5 * 50 + 20);
       }},
      // The frame loads the wall's address: a request of the frame's, with
      // the frame's page as its Referer.
      {"a frame's own load of the wall's address with a command",
       clickUntil(wall.page, 200, 5 * 50 + 20, [&] { return !received("GET /wall.html").empty() &&
                                                              received("GET /wall.html").back().referer ==
                                                                  on("/framed-link.html"); }),
       [&] {
         settle = 30;
       }},
      {"the frame's load is the frame's", settled,
       [&] {
         EXPECT_TRUE(wall.page->isOpen());
         EXPECT_EQ(wall.asked.size(), asked) << wall.asked.back();
         EXPECT_EQ(wall.page->location(), on("/wall.html"));
       }},
      {"the store command on another document", clickRow(8, [&] { return !wall.page->isOpen(); }),
       [&] {
         EXPECT_EQ(navigated().back(), "http://games.example/t");
         EXPECT_EQ(quillhaven::modules::h5::LocationCommand::decode(wall.asked.back()), on("/" + toUrl));
         exitAd->open();
         settle = 10;
       }},
      {"open the exit ad", [&] { return settled() && exitAd->isReady(); },
       [&] {
         EXPECT_EQ(exitAd->location(), landed);
         click(*exitAd, 100, 20);
       }},
      // Its own exit command ends the run.
      {"the exit ad's exit link", clickUntil(exitAd, 100, 20, [] { return false; }), [] {}},
  };

  EXPECT_EQ(run(steps,
                [&] {
                  return "wall at " + wall.page->location() + ", titled " + title() + ", " +
                         std::to_string(navigated().size()) + " opened outside, " + std::to_string(ads) + " ads";
                }),
            0);
  EXPECT_EQ(at + 1, steps.size()) << "the run ended early";
  EXPECT_EQ(flash::desktop::NativeApplication::nativeApplication()->exitRequested(), 0)
      << "the exit ad's own exit command ends the application";
  // What the pages were kept from loading never reached the server.
  EXPECT_EQ(holding("/target.html"), std::vector<std::string>{});
  EXPECT_EQ(holding("/games.html"), std::vector<std::string>{});
  EXPECT_EQ(holding("/x.html"), std::vector<std::string>{});
  EXPECT_EQ(holding("cmd_"), std::vector<std::string>{});
  site.stop();
#endif
}

INSTANTIATE_TEST_SUITE_P(Hosts, GtkWebViewHosts, ::testing::Values("loopback", "own_address"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

