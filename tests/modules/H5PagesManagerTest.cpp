// The page list and its channels: what gets built, when, and what a list
// that is no list does; and the "more games" action opening its page.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/h5/H5Page.h"
#include "modules/h5/H5PageChannel.h"
#include "modules/h5/H5PagesManager.h"
#include "platform/core/Error.h"
#include "tests/modules/PagesFixture.h"

namespace {

using flash::events::Event;
using flash::events::Listener;
using quillhaven::modules::h5::H5PageChannel;
using quillhaven::modules::h5::H5PagesManager;

// Drives the page list manager end to end against a local server: each test writes a list, lets a
// remote configuration point to it, and looks at which channels got a page. Everything goes
// through withList, whose order matters: the list is in place before the configuration names it,
// and channels are asked for only after the CHANGE listener is attached, so no build goes
// uncounted.
class H5PagesManagerTest : public mossgate::testing::PagesFixture {
 protected:
  void SetUp() override {
    PagesFixture::SetUp();
    writeFile("wall.html", page("Wall"));
    writeFile("more.html", page("More"));
  }
  // Serves `list` and a remote configuration naming it; returns the manager once the list has come.
  // `beforeList` runs once the remote configuration is in.
  std::shared_ptr<H5PagesManager> withList(const std::string& list, const std::vector<std::string>& channels,
                                           const std::function<void()>& beforeList = {}) {
    writeFile("list.json", list);
    // Earlier rounds of the same test have already fetched /list.json. Their requests must go, or
    // the wait below would count one of them as this round's download.
    server->clearRequests();
    remoteLoaded("<html5 url=\"" + url("/list.json") + "\"/>");
    // The hook sits between the configuration and the first use of the manager, so what it changes
    // in the record is in force before any channel is requested.
    if (beforeList) beforeList();
    auto m = H5PagesManager::instance();
    m->addEventListener(Event::CHANGE, Listener::withToken(this, [this](Event&) { ++changes; }));
    for (const auto& c : channels) m->requestChannel(c);
    // Until the list's download has ended, whatever it brought.
    EXPECT_TRUE(runUntil([&] {
      bool asked = false;
      // A position of 0 makes this a prefix test, so only a request line that begins with the
      // list's path counts.
      for (const auto& r : server->requests()) asked = asked || r.rfind("GET /list.json", 0) == 0;
      // Both halves are needed: the active count is also zero before the download has begun, and
      // the request is already logged while the answer is still on its way.
      return asked && flash::net::URLLoader::activeCount() == 0;
    }));
    return m;
  }
  // `extra` is pasted in as raw JSON after the address, so it must bring its own leading comma: ",
  // \"delay\": -1" gives {"url": "...", "delay": -1}.
  std::string entry(const std::string& path, const std::string& extra = "") {
    return "{\"url\": \"" + url(path) + "\"" + extra + "}";
  }
  // Counts CHANGE events. It starts at 0 for each test but runs on over repeated withList calls,
  // so a loop that checks it has to zero it.
  int changes = 0;
};

TEST_F(H5PagesManagerTest, DayGatesCountWholeDaysSinceTheReferenceDate) {
  struct Case {
    const char* name;
    const char* days;   // the entry's "days" ("" for none)
    double sinceMs;     // reference date this long before the clock; < 0: no reference date
    bool built;
  };
  const double hour = 3600000;
  // Part days are dropped: 3 days 1 hour counts as 3 and meets a gate of 3, while 2 days 23 hours
  // counts as 2 and does not. Without a reference date a real gate stays shut, but an entry with
  // no gate is still built.
  const Case cases[] = {
      {"3 days 1 hour, days 3", "3", 3 * kDayMs + hour, true},
      {"2 days 23 hours, days 3", "3", 3 * kDayMs - hour, false},
      {"days 0", "0", 0, true},
      {"no days", "", 0, true},
      {"days as text", "\"2\"", 2 * kDayMs, true},
      {"a gate without a reference date", "3", -1, false},
      {"no gate, no reference date", "", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quillhaven::core::resetModules();
    // Ten days would satisfy every gate in the table, so a row that expects no page can only pass
    // if the date set later by the hook is the one used.
    config().referenceDate = std::make_shared<flash::Date>(kNow - 10 * kDayMs);
    // An empty `days` leaves the key out altogether, which is a different case from a gate of 0.
    // The value is pasted unquoted, so the text row carries its own quotes.
    const std::string days = *c.days ? std::string(", \"days\": ") + c.days : "";
    auto m = withList("{\"appWall\": " + entry("/wall.html", days) + "}", {H5PageChannel::APP_WALL}, [&] {
      config().referenceDate = c.sinceMs < 0 ? nullptr : std::make_shared<flash::Date>(kNow - c.sinceMs);
    });
    // Shows that a missing page below comes from the gate and not from a list that never arrived.
    EXPECT_TRUE(m->listLoaded());
    EXPECT_EQ(m->getChannelPage(H5PageChannel::APP_WALL) != nullptr, c.built);
  }
}

TEST_F(H5PagesManagerTest, ChannelsAreBuiltOnceAndWhenAskedFor) {
  // Three entries are served but only one channel is requested, twice, so an entry alone must not
  // lead to a page.
  auto m = withList("{\"appWall\": " + entry("/wall.html") + ", \"moreGames\": " + entry("/more.html", ", \"delay\": -1") +
                        ", \"backKey\": " + entry("/wall.html") + "}",
                    {H5PageChannel::MORE_GAMES, H5PageChannel::MORE_GAMES});
  EXPECT_EQ(changes, 1) << "requesting a channel twice builds one page";
  EXPECT_FALSE(m->getChannelPage(H5PageChannel::APP_WALL)) << "not asked for yet";
  EXPECT_FALSE(m->getChannelPage(H5PageChannel::BACK_KEY));
  // The list has already been read here, so the page must exist as soon as this call returns, with
  // no frames run in between.
  m->requestChannel(H5PageChannel::APP_WALL);
  EXPECT_TRUE(m->getChannelPage(H5PageChannel::APP_WALL)) << "built at the request, the list being in";
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(m->hasChannel(H5PageChannel::APP_WALL)) << "built but not loaded";
  // The wall's entry has no delay, so it loads by itself once frames run. The other page, with a
  // delay of -1, has had the same time and must still be unloaded.
  EXPECT_TRUE(runUntil([&] { return m->hasChannel(H5PageChannel::APP_WALL); }));
  EXPECT_FALSE(m->hasChannel(H5PageChannel::MORE_GAMES)) << "a page loaded at its first opening";
  // The shared instance is already in use, and constructing a second manager directly is an error.
  EXPECT_THROW(H5PagesManager(), flash::Error);
}

TEST_F(H5PagesManagerTest, AListThatIsNoListBuildsNothing) {
  // Three ways to go wrong: text that is not JSON, valid JSON of the wrong kind, and an object cut
  // off in the middle.
  for (const char* body : {"<html><body>captive portal</body></html>", "[1, 2]", "{\"appWall\": "}) {
    SCOPED_TRACE(body);
    quillhaven::core::resetModules();
    changes = 0;
    auto m = withList(body, {H5PageChannel::APP_WALL});
    // The download is over by now. The extra frames give a late build the chance to show itself
    // before its absence is checked.
    player().runFrames(3);
    EXPECT_FALSE(m->getChannelPage(H5PageChannel::APP_WALL));
    EXPECT_EQ(changes, 0);
  }
  quillhaven::core::resetModules();
  // The body written next, "{}", is a valid list, so the status of 500 is the only thing that can
  // make this download fail.
  server->fail("/list.json", 500);
  auto m = withList("{}", {H5PageChannel::APP_WALL});
  player().runFrames(3);
  EXPECT_FALSE(m->listLoaded());
}

TEST_F(H5PagesManagerTest, AnAddressHoldingANulIsRefusedNotCutAtIt) {
  // Read up to the NUL, the wall's address would be a good page.
  testing::internal::CaptureStderr();
  auto m = withList("{\"appWall\": {\"url\": \"" + url("/wall.html") + "\\u0000/elsewhere\"}, \"moreGames\": " +
                        entry("/more.html") + "}",
                    {H5PageChannel::APP_WALL, H5PageChannel::MORE_GAMES});
  player().runFrames(3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(m->getChannelPage(H5PageChannel::APP_WALL));
  EXPECT_TRUE(m->getChannelPage(H5PageChannel::MORE_GAMES)) << "the other entries stand";
  EXPECT_NE(err.find("the page list's address for \"appWall\" holds a NUL character: that page is not built"),
            std::string::npos)
      << err;
  // Not building the page is not enough: the shortened address must not be fetched either. The log
  // was cleared in withList, so it holds only what this list caused.
  for (const auto& r : server->requests()) EXPECT_EQ(r.find("/wall.html"), std::string::npos) << r;
}

TEST_F(H5PagesManagerTest, MoreGamesOpensItsPageWhenLoadedElseTheLink) {
  quillhaven::core::installModules();
  // The delay of 3000 leaves a stretch in which the page is built but not loaded, and the first
  // openMoreGames call below falls into it.
  auto m = withList("{\"moreGames\": " + entry("/more.html", ", \"delay\": 3000, \"w\": 320, \"h\": 240") + "}",
                    {H5PageChannel::MORE_GAMES});
  quillhaven::core::GameUtils::openMoreGames();
  EXPECT_EQ(flash::net::navigatedURLs().size(), 1u) << "not loaded yet: the link";
  // Emptied so that the check after the second call sees only what that call did.
  flash::net::clearNavigatedURLs();
  ASSERT_TRUE(runUntil([&] { return m->hasChannel(H5PageChannel::MORE_GAMES); }));
  quillhaven::core::GameUtils::openMoreGames();
  EXPECT_TRUE(flash::net::navigatedURLs().empty());
  auto page = m->getChannelPage(H5PageChannel::MORE_GAMES);
  EXPECT_TRUE(page->isOpen());
  page->close();
  // Read after the close so that both hits can be present. Exactly one open hit also shows that
  // the earlier fall back to the link was not reported as an opened page.
  const auto open = hits("html5_open");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open[0].find("channel=moreGames"), std::string::npos) << open[0];
  EXPECT_EQ(hits("html5_close").size(), 1u);
}

}  // namespace
