// One HTML5 page in the web view: when it loads, how it opens and closes,
// the commands it gives by navigating, and what it lets through.

#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/h5/H5Page.h"
#include "monetisation/ane/AdmobBannerAdManager_zar.h"
#include "platform/backend/Renderer.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/events/MouseEvent.h"
#include "platform/text/TextField.h"
#include "platform/text/TextLayout.h"
#include "platform/webview/LocationChangeEvent.h"
#include "platform/webview/WebViewPanel.h"
#include "tests/modules/PagesFixture.h"

namespace {

using flash::events::Event;
using flash::events::Listener;
using flash::media::StageWebView;
using quillhaven::modules::h5::H5Page;

class H5PageTest : public mossgate::testing::PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    // The first page links to the second and also holds a close command; the second links to the
    // third. Most tests walk this chain.
    writeFile("a.html", page("First", {"b.html", "#[cmd_close]"}));
    writeFile("b.html", page("Second", {"c.html"}));
    writeFile("c.html", page("Third"));
  }
  // Width and height are in the page's own units. `reload` throws the view away on closing, and
  // `native` sends links outside the page. The fixture's counters run over all pages made here.
  std::shared_ptr<H5Page> make(int delay, int w = 300, int h = 200, bool reload = false, bool native = false,
                               const std::string& path = "/a.html") {
    auto p = std::make_shared<H5Page>(url(path), delay, w, h, reload, native);
    p->addEventListener(H5Page::READY, Listener::withToken(this, [this](Event&) { ++readyEvents; }));
    p->addEventListener(Event::CLOSE, Listener::withToken(this, [this](Event&) { ++closeEvents; }));
    return p;
  }
  bool loaded(const std::shared_ptr<H5Page>& p) {
    // Waits on the page's state and not on its event, so it also holds for a page that was ready
    // before the call.
    return runUntil([&] { return p->isReady(); });
  }
  // The page follows `href` as a link on it would, and the frame after.
  static void follow(const std::shared_ptr<H5Page>& p, const std::string& href) {
    // A failed ASSERT leaves this helper and not the test that called it.
    ASSERT_TRUE(p->view());
    p->view()->navigate(href);
  }
  int readyEvents = 0;
  int closeEvents = 0;
};

// Three delays side by side: 0 loads at once, a positive number waits that many milliseconds, a
// negative one waits for open().
TEST_F(H5PageTest, DelayDecidesWhenTheViewLoads) {
  auto now = make(0);
  EXPECT_TRUE(now->view()) << "delay 0: the view exists right after construction";
  auto later = make(5000);
  auto onOpen = make(-1);
  // Ten milliseconds short of the delay, so a view that loads early is caught; the short wait
  // after it covers the rest.
  player().advance(4990);
  EXPECT_FALSE(later->view());
  ASSERT_TRUE(runUntil([&] { return later->view() != nullptr; }, 200));
  EXPECT_TRUE(loaded(later));
  EXPECT_TRUE(now->isReady());
  EXPECT_FALSE(onOpen->view()) << "a negative delay waits for the first opening";
  onOpen->open();
  EXPECT_TRUE(onOpen->isOpen()) << "opening a page that is not ready shows it while it loads";
  EXPECT_FALSE(onOpen->isReady());
  EXPECT_TRUE(loaded(onOpen));
  // One event for each of the three pages, so opening a page early does not announce it twice.
  EXPECT_EQ(readyEvents, 3);
}

TEST_F(H5PageTest, AReloadingCloseLoadsAfreshByTheDelayRule) {
  // The delay counts twice in this test: from construction, and again from the close that discards
  // the view.
  auto p = make(2000, 300, 200, true);
  ASSERT_TRUE(loaded(p));
  p->open();
  p->open();  // already open: nothing changes
  EXPECT_TRUE(p->isOpen());
  p->close();
  EXPECT_EQ(closeEvents, 1);
  EXPECT_FALSE(p->view()) << "the view is thrown away";
  EXPECT_FALSE(p->isReady());
  p->close();  // nothing to close
  EXPECT_EQ(closeEvents, 1);
  // Still 100 ms short of the new delay. Without a new wait the view would be back already.
  player().advance(1900);
  EXPECT_FALSE(p->view());
  EXPECT_TRUE(loaded(p)) << "loaded again after its delay";
  // Once for each load, so a listener has to expect the event again after a reloading close.
  EXPECT_EQ(readyEvents, 2);
}

TEST_F(H5PageTest, AKeptViewIsRewoundToItsFirstPageWithoutReloading) {
  auto p = make(0);
  ASSERT_TRUE(loaded(p));
  p->open();
  follow(p, "b.html");
  ASSERT_TRUE(runUntil([&] { return p->location() == url("/b.html"); }));
  follow(p, "c.html");
  ASSERT_TRUE(runUntil([&] { return p->location() == url("/c.html"); }));
  // Going back happens inside close(), since the location is checked with no frame run. The
  // history is used up as well: had a page been left behind, the back key would later step through
  // it.
  p->close();
  EXPECT_EQ(p->location(), url("/a.html"));
  EXPECT_FALSE(p->view()->isHistoryBackEnabled());
  EXPECT_TRUE(p->isReady()) << "a kept page stays ready";
  // Counted after the close, so that a request made by opening or by the frames that follow would
  // show.
  const size_t requests = server->requests().size();
  p->open();
  player().runFrames(3);
  EXPECT_EQ(p->location(), url("/a.html"));
  EXPECT_EQ(server->requests().size(), requests) << "shown again without a reload";
}

TEST_F(H5PageTest, CentredOrFullScreen) {
  auto sized = make(0, 300, 200);
  ASSERT_TRUE(loaded(sized));
  sized->open();
  // The port is in stage units. The size asked for is multiplied by the density and divided by the
  // stage scale of each axis, which may differ.
  const auto port = sized->view()->viewPort();
  const double d = quillhaven::core::GameInfo::densityScale;
  EXPECT_NEAR(port.width, 300 * d / quillhaven::core::GameInfo::scaleX, 1e-9);
  EXPECT_NEAR(port.height, 200 * d / quillhaven::core::GameInfo::scaleY, 1e-9);
  // The stage is 700 by 480, so its middle is at 350 and 240. One unit is allowed for rounding.
  EXPECT_NEAR(port.x + port.width / 2, 350, 1) << "centred on the screen";
  EXPECT_NEAR(port.y + port.height / 2, 240, 1);
  EXPECT_EQ(stage()->frameRate(), 30) << "a sized page leaves the game running";
  sized->close();

  // A height of 0 asks for the full screen, and the width of 300 then counts for nothing.
  auto full = make(0, 300, 0);
  ASSERT_TRUE(loaded(full));
  full->open();
  player().runFrames(1);
  EXPECT_EQ(full->view()->viewPort().width, 700);
  EXPECT_EQ(full->view()->viewPort().height, 480);
  // The hidden game is slowed to one frame a second; closing has to bring back both the rate and
  // the game's visibility.
  EXPECT_EQ(stage()->frameRate(), 1);
  EXPECT_FALSE(root->visible()) << "the game is hidden under a full-screen page";
  full->close();
  player().runFrames(1);
  EXPECT_EQ(stage()->frameRate(), 30);
  EXPECT_TRUE(root->visible());
}

TEST_F(H5PageTest, SidesFromOutsideAreHeldToWhatCanBeDrawn) {
  // A downloaded size far past any screen opens at the largest side, centred;
  // the view and the picture of the stage are drawn from it.
  const double d = quillhaven::core::GameInfo::densityScale;
  // Each side is held on its own, so a height of 200 stays as it is next to a width far too large.
  // The last case lies exactly on the limit and passes unchanged.
  struct Case {
    int w, h;
    double expectedW, expectedH;
  } cases[] = {
      {3000000, 200, H5Page::MAX_PAGE_SIDE, 200},
      {300, std::numeric_limits<int>::max(), 300, H5Page::MAX_PAGE_SIDE},
      {H5Page::MAX_PAGE_SIDE, H5Page::MAX_PAGE_SIDE, H5Page::MAX_PAGE_SIDE, H5Page::MAX_PAGE_SIDE},
  };
  for (const auto& c : cases) {
    auto page = make(0, c.w, c.h);
    ASSERT_TRUE(loaded(page));
    page->open();
    player().runFrames(1);
    const auto port = page->view()->viewPort();
    EXPECT_NEAR(port.width, c.expectedW * d / quillhaven::core::GameInfo::scaleX, 1e-6) << c.w;
    EXPECT_NEAR(port.height, c.expectedH * d / quillhaven::core::GameInfo::scaleY, 1e-6) << c.h;
    EXPECT_NEAR(port.x + port.width / 2, 350, 1) << c.w;
    EXPECT_NEAR(port.y + port.height / 2, 240, 1) << c.h;
    // The caller owns the picture and has to destroy it. Null here would mean that the surface
    // could not be made at this size.
    cairo_surface_t* image = flash::backend::Renderer::instance().renderStageImage(*stage());
    ASSERT_NE(image, nullptr);
    cairo_surface_destroy(image);
    page->close();
  }
}

TEST_F(H5PageTest, CommandsOfThePage) {
  int interstitials = 0;
  // Stands in for the ad service and counts the calls, so the command can be tested with no ad
  // shown.
  quillhaven::core::GameOpenAPI::services.showInterstitialAd = [&] { ++interstitials; };
  auto p = make(0);
  ASSERT_TRUE(loaded(p));
  struct Case {
    const char* href;
    bool staysOpen;
    const char* openedOutside;  // "" none
    int interstitials;
  };
  // The brackets may come percent-encoded and the command may follow other text in the address. A
  // target that is no web address closes the page but opens nothing. A target with a further
  // bracket in it does nothing, and neither does an unknown command, yet none of them navigates.
  const Case cases[] = {
      {"#[cmd_close]", false, "", 0},
      {"b.html%5Bcmd_close%5D", false, "", 0},
      {"[cmd_tourl]https://store.example/app?id=7", false, "https://store.example/app?id=7", 0},
      {"[cmd_tourl]https://store.example/a]b", true, "", 0},
      {"[cmd_tourl]javascript:alert(1)", false, "", 0},
      {"[cmd_tourl]file:///etc/passwd", false, "", 0},
      {"[cmd_showad]", true, "", 1},
      {"#[cmd_nothing]", true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.href);
    flash::net::clearNavigatedURLs();
    interstitials = 0;
    // The same page serves all cases, since a kept view stays ready after the close at the end of
    // each round.
    p->open();
    // A command that was treated as a link would send a request and raise this number.
    const size_t requests = server->requests().size();
    follow(p, c.href);
    player().runFrames(2);
    EXPECT_EQ(p->isOpen(), c.staysOpen);
    EXPECT_EQ(p->location(), url("/a.html")) << "a command is never a place to go";
    EXPECT_EQ(server->requests().size(), requests);
    const auto opened = flash::net::navigatedURLs();
    // Looks at the first character: an empty text means that nothing may have been opened.
    if (*c.openedOutside)
      EXPECT_EQ(opened, std::vector<std::string>{c.openedOutside});
    else
      EXPECT_TRUE(opened.empty());
    EXPECT_EQ(interstitials, c.interstitials);
    p->close();
  }
  // None of these commands may end the application; those that do are tested below.
  EXPECT_FALSE(player().exitRequested());
}

// Only a document on the page's own site (scheme, host and port of the
// page's address) may end the application; who asks is the document that
// navigates, not the page the view shows.
TEST_F(H5PageTest, ExitCommandOnlyFromADocumentOnThePagesOwnSite) {
  const std::string port = std::to_string(server->port());
  // Any other valid port will do. The one above is taken, except after 65535, the highest there
  // is.
  const std::string other = std::to_string(server->port() == 65535 ? 1 : server->port() + 1);
  struct Case {
    std::string referrer;
    bool exits;
  };
  // Path, query and fragment do not matter, so another page of the same site may ask. Host names
  // are compared as they are written: "localhost" is another site even though it reaches the same
  // server. An asker without an address is refused.
  const Case cases[] = {
      {url("/a.html"), true},
      {url("/b.html?x#y"), true},
      {"http://127.0.0.1:" + port + "/", true},  // a frame's origin only
      {"http://127.0.0.1:" + other + "/a.html", false},
      {"https://127.0.0.1:" + port + "/a.html", false},
      {"http://localhost:" + port + "/a.html", false},
      {"", false},
      {"about:blank", false},
  };
  for (const auto& c : cases) {
    // The request to exit outlives the page, so one from an earlier case would make a later one
    // look allowed.
    flash::desktop::NativeApplication::nativeApplication()->reset();
    auto p = make(0);
    ASSERT_TRUE(loaded(p));
    p->open();
    for (const char* command : {"#[cmd_exitapp]", "[cmd_exit_app]"}) {
      // The event is made by hand because that lets the test choose the asking document freely,
      // while the view goes on showing the first page.
      auto ask = std::make_shared<flash::events::LocationChangeEvent>(
          flash::events::LocationChangeEvent::LOCATION_CHANGING, false, true, url("/a.html") + command, c.referrer);
      p->view()->dispatchEvent(ask);
      // Holds for refused askers too: the command is stopped as a navigation whether or not it is
      // obeyed.
      EXPECT_TRUE(ask->isDefaultPrevented()) << "a command never navigates: " << c.referrer;
    }
    player().runFrames(1);
    EXPECT_EQ(player().exitRequested().has_value(), c.exits) << c.referrer;
    p->close();
  }
}

// The page's own site is where its address led, after the redirects: an
// exit ad served over a redirect to another host or port ends the game with
// its own exit command. A page that went elsewhere by a link speaks for
// that site and cannot end the application.
TEST_F(H5PageTest, TheExitCommandIsForTheSiteThePagesAddressLedTo) {
  // A second server on the same folder: it gives the same files from another port, which makes it
  // another site.
  mossgate::devserver::DevServer away(DevServerFixture::root);
  away.start();
  // The first server under another host name, so a redirect there changes the host but not the
  // port.
  const std::string localhost = "http://localhost:" + std::to_string(server->port());
  writeFile("away.html", page("Away", {"#[cmd_exitapp]"}));
  server->redirect("/moved.html", away.url("/away.html"));
  server->redirect("/redir", localhost + "/away.html");
  struct Case {
    const char* name;
    std::string listed;     // the page's address
    std::string followed;   // a link it follows first ("" none)
    std::string location;   // where the view then is
    bool exits;
  };
  // The first and second cases end at the same place and differ in how they got there. A link
  // taken by the page leaves its site as it was, while a redirect of its own address moves the
  // site along.
  const Case cases[] = {
      {"a link to another port", url("/a.html"), away.url("/away.html"), away.url("/away.html"), false},
      {"a redirect to another port", url("/moved.html"), "", away.url("/away.html"), true},
      {"a redirect to another host", url("/redir"), "", localhost + "/away.html", true},
      {"its own address", url("/a.html"), "", url("/a.html"), true},
  };
  for (const auto& c : cases) {
    for (const std::string command : {"#[cmd_exitapp]", "[cmd_exit_app]"}) {
      flash::desktop::NativeApplication::nativeApplication()->reset();
      auto p = std::make_shared<H5Page>(c.listed, 0, 300, 200, false, false);
      ASSERT_TRUE(runUntil([&] { return p->isReady(); })) << c.name;
      p->open();
      if (!c.followed.empty()) {
        follow(p, c.followed);
        // The link has to land first, or the command would still be given by the page before it.
        ASSERT_TRUE(runUntil([&] { return p->location() == c.location; })) << c.name;
      }
      EXPECT_EQ(p->location(), c.location) << c.name;
      follow(p, command);
      player().runFrames(1);
      // Allowed commands leave an exit request with the code 0, refused ones leave none.
      EXPECT_EQ(flash::desktop::NativeApplication::nativeApplication()->exitRequested(),
                c.exits ? std::optional<int>(0) : std::nullopt)
          << c.name << " " << command;
      // The exit command does not close the page by itself.
      EXPECT_TRUE(p->isOpen()) << c.name;
      p->close();
    }
  }
  away.stop();
}

// A load that the server redirects, or whose address it completes, is still
// the page's load: no navigation of the page, nothing opened outside even
// with native links, the page becomes ready, and it stays under the address
// it ended at. A link the page follows asks once, for the link, however it
// is redirected afterwards.
TEST_F(H5PageTest, RedirectsOfALoadAreThatLoad) {
  server->redirect("/moved.html", "/b.html");
  // This redirect leads to another redirect, so the load takes two steps before it reaches the
  // second page.
  server->redirect("/moved-twice.html", url("/moved.html"), 301);
  writeFile("dir/index.html", page("Folder"));
  struct Case {
    std::string listed;
    std::string location;
  };
  // The last two are not redirects written by the test: a folder without its slash and a bare host
  // are completed to an address ending in one.
  const Case cases[] = {
      {url("/moved.html"), url("/b.html")},
      {url("/moved-twice.html"), url("/b.html")},
      {url("/dir"), url("/dir/")},
      {"http://127.0.0.1:" + std::to_string(server->port()), url("/")},
  };
  writeFile("index.html", page("Home"));
  for (const auto& c : cases) {
    flash::net::clearNavigatedURLs();
    // With native links on, a redirect taken for a link would be opened outside and show up in the
    // list checked below.
    auto p = std::make_shared<H5Page>(c.listed, 0, 300, 200, true, true);
    int asked = 0;
    // A delay of 0 creates the view in the constructor, so this listener is in place before the
    // load has ended.
    p->view()->addEventListener(flash::events::LocationChangeEvent::LOCATION_CHANGING,
                                Listener::withToken(this, [&asked](Event&) { ++asked; }));
    ASSERT_TRUE(runUntil([&] { return p->isReady(); })) << c.listed;
    EXPECT_EQ(p->location(), c.location) << c.listed;
    EXPECT_EQ(asked, 0) << c.listed;
    EXPECT_TRUE(flash::net::navigatedURLs().empty()) << c.listed;
  }

  auto p = make(0);
  ASSERT_TRUE(loaded(p));
  p->open();
  std::vector<std::string> asked;
  p->view()->addEventListener(flash::events::LocationChangeEvent::LOCATION_CHANGING,
                              Listener::withToken(this, [&asked](Event& e) {
                                asked.push_back(static_cast<flash::events::LocationChangeEvent&>(e).location);
                              }));
  follow(p, "moved-twice.html");
  ASSERT_TRUE(runUntil([&] { return p->location() == url("/b.html"); }));
  // Asked once and with the address as the link gave it. Neither the step in between nor the final
  // address is put to the listener.
  EXPECT_EQ(asked, std::vector<std::string>{url("/moved-twice.html")});
  follow(p, "c.html");
  ASSERT_TRUE(runUntil([&] { return p->location() == url("/c.html"); }));
  // Goes back to where the redirects ended. Had the link's own address been kept, going back would
  // run through them again.
  p->view()->historyBack();
  EXPECT_EQ(p->location(), url("/b.html")) << "the history holds where the redirects led";
}

TEST_F(H5PageTest, LinksStayInThePageOrLeaveIt) {
  auto inside = make(0);
  ASSERT_TRUE(loaded(inside));
  inside->open();
  follow(inside, "b.html");
  ASSERT_TRUE(runUntil([&] { return inside->location() == url("/b.html"); }));
  EXPECT_TRUE(inside->isOpen());
  EXPECT_TRUE(flash::net::navigatedURLs().empty());
  inside->close();

  // The same link with native links on: it goes to the system, the page closes, and the view stays
  // where it was.
  auto outside = make(0, 300, 200, false, true);
  ASSERT_TRUE(loaded(outside));
  outside->open();
  follow(outside, "b.html");
  player().runFrames(2);
  EXPECT_FALSE(outside->isOpen());
  EXPECT_EQ(outside->location(), url("/a.html"));
  EXPECT_EQ(flash::net::navigatedURLs(), std::vector<std::string>{url("/b.html")});
  outside->open();
  follow(outside, "mailto:someone@example.com");
  // Checked with no frame run, so the page closes during the navigation itself. The mail address
  // adds nothing to the list, which still holds the one from before.
  EXPECT_FALSE(outside->isOpen());
  EXPECT_EQ(flash::net::navigatedURLs().size(), 1u) << "only web addresses open outside";
}

// The key is offered to the open page first. It uses the history up, then closes the page, and the
// shell gets the key only when no page is open.
TEST_F(H5PageTest, BackKeyStepsBackThenClosesBeforeTheExitPrompt) {
  auto p = make(0);
  ASSERT_TRUE(loaded(p));
  p->open();
  follow(p, "b.html");
  ASSERT_TRUE(runUntil([&] { return p->location() == url("/b.html"); }));
  back();
  EXPECT_EQ(p->location(), url("/a.html"));
  EXPECT_TRUE(p->isOpen());
  EXPECT_FALSE(toastShown()) << "the page had the key first";
  back();
  EXPECT_FALSE(p->isOpen());
  EXPECT_FALSE(toastShown());
  back();
  EXPECT_TRUE(toastShown()) << "with no page open the shell offers to quit";
}

TEST_F(H5PageTest, APageThatFailsToLoadNeverBecomesReady) {
  server->fail("/broken.html", 404);
  const size_t requests = server->requests().size();
  auto broken = make(0, 300, 200, false, false, "/broken.html");
  auto notWeb = std::make_shared<H5Page>("file:///etc/passwd", 0, 300, 200, false, false);
  // Read up to its NUL, this address would load a good page.
  auto nul = std::make_shared<H5Page>(url("/a.html") + std::string("\0/elsewhere", 11), 0, 300, 200, false, false);
  // Expected to run out of time, so this line takes the whole wait; that is what shows that none
  // of the three becomes ready late.
  EXPECT_FALSE(runUntil([&] { return broken->isReady() || notWeb->isReady() || nul->isReady(); }, 2000));
  EXPECT_EQ(readyEvents, 0);
  EXPECT_TRUE(player().uncaughtLog().empty()) << "load errors are the page's";
  EXPECT_EQ(server->requests().size(), requests + 1) << "only the web address was asked for, and not the NUL's";
  // A page that failed can still be opened, and its panel then shows the reason, here the status
  // the server gave.
  broken->open();
  player().runFrames(1);
  auto panel = std::dynamic_pointer_cast<flash::media::WebViewPanel>(stage()->nativeLayer()->getChildByName("webView"));
  ASSERT_TRUE(panel);
  EXPECT_NE(panel->error().find("HTTP status 404"), std::string::npos) << panel->error();
}

TEST_F(H5PageTest, LongTextOfAPageIsCutBeforeItIsDrawn) {
  // An address of 6000 bytes, no title (the address stands in for it), a
  // link of 10000 bytes without text (its address stands in for that).
  const std::string link = "next.html?q=" + std::string(10000, 'l');
  // The empty link and the missing title force both fallbacks to a long address.
  writeFile("long.html", "<html><body><p>text</p><a href=\"" + link + "\"></a></body></html>");
  const std::string address = url("/long.html?q=" + std::string(6000, 'a'));
  auto p = std::make_shared<H5Page>(address, 0, 300, 200, false, false);
  ASSERT_TRUE(loaded(p));
  p->open();
  player().runFrames(1);
  auto panel = std::dynamic_pointer_cast<flash::media::WebViewPanel>(stage()->nativeLayer()->getChildByName("webView"));
  ASSERT_TRUE(panel);
  // What the view reports stays whole; what it draws is cut.
  EXPECT_EQ(panel->location(), address);
  auto row = std::dynamic_pointer_cast<flash::media::WebViewLink>(panel->getChildByName("link0"));
  ASSERT_TRUE(row);
  // Cutting what is drawn must not touch the target, or a tap on the link would lead to a
  // shortened address.
  EXPECT_EQ(row->href(), link);
  std::vector<std::string> drawn;
  using Container = flash::display::DisplayObjectContainer;
  // Held in a std::function so that it can call itself for the containers it meets; text may sit
  // at any depth of the panel.
  std::function<void(Container&)> collect = [&](Container& c) {
    for (int i = 0; i < c.numChildren(); ++i) {
      auto child = c.getChildAt(i);
      if (auto field = std::dynamic_pointer_cast<flash::text::TextField>(child)) drawn.push_back(field->text());
      if (auto inner = std::dynamic_pointer_cast<Container>(child)) collect(*inner);
    }
  };
  collect(*panel);
  int cut = 0;
  for (const auto& text : drawn) {
    // Characters and not bytes, since a limit in bytes could split a character of several bytes.
    const size_t chars = flash::text::utf8ToU32(text).size();
    EXPECT_LE(chars, 300u) << text.substr(0, 40);
    // A text of exactly 300 characters is taken as one that was cut; the other texts on the panel
    // are shorter.
    if (chars == 300) ++cut;
  }
  EXPECT_EQ(cut, 3) << "the title, the address and the link";
}

TEST_F(H5PageTest, APageDoesNotBringTheBannerIntoBeing) {
  using quillhaven::core::ane::AdmobBannerAdManager_zar;
  auto p = make(0);
  ASSERT_TRUE(loaded(p));
  p->open();
  p->close();
  // Asked through exists(), because calling instance() would create the very object that must not
  // be there.
  EXPECT_FALSE(AdmobBannerAdManager_zar::exists()) << "no ads without the ad manager";
  auto banner = AdmobBannerAdManager_zar::instance();
  // The banner was created after the page was first shown, so the page has to look for it at each
  // opening and not once at the start.
  p->open();
  EXPECT_FALSE(banner->available()) << "the banner is off under a page";
  p->close();
  EXPECT_TRUE(banner->available());
}

TEST_F(H5PageTest, InputOnAnOpenPageNeverReachesTheGame) {
  int clicks = 0, keys = 0;
  root->graphics().beginFill(0x00FF00);
  // Covers the whole stage, so a click at any point would hit the game if nothing lay above it.
  root->graphics().drawRect(0, 0, 700, 480);
  root->graphics().endFill();
  root->addEventListener(flash::events::MouseEvent::CLICK, Listener::withToken(&clicks, [&](Event&) { ++clicks; }));
  stage()->addEventListener(flash::events::KeyboardEvent::KEY_DOWN, Listener::withToken(&keys, [&](Event&) { ++keys; }));
  auto p = make(0, 300, 200, false, false, "/c.html");  // no links to tap
  ASSERT_TRUE(loaded(p));
  p->open();
  // The middle of the stage, where the centred page lies.
  player().mouseDown(350, 240);
  player().mouseUp(350, 240);
  player().keyDown(flash::ui::Keyboard::SPACE);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(keys, 0);
  // The same input again with the page closed. Counting exactly one of each proves that the
  // listeners work and that nothing held back earlier is delivered late.
  p->close();
  player().mouseDown(350, 240);
  player().mouseUp(350, 240);
  player().keyDown(flash::ui::Keyboard::SPACE);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(keys, 1);
}

}  // namespace
