/*
 * Drives loading, variable coding, query stripping and link opening against their real
 * implementations, with a local HTTP server as the peer. A load hands its events to listeners only
 * while frames run, so a test attaches its recorder, calls `load()`, runs frames until an end
 * event came, and then compares the event order, the loader's fields and the server's own list of
 * requests. Size and time limits are static on the loader, and the navigated addresses and the
 * runtime log are global too. Tests therefore reset or clear that state, or remember the log's
 * position and read only what follows it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/events/ErrorEvent.h"
#include "platform/events/HTTPStatusEvent.h"
#include "platform/net/NavigateToURL.h"
#include "platform/net/URLLoader.h"
#include "platform/net/URLVariables.h"
#include "platform/net/WebAddress.h"
#include "platform/utils/ByteArray.h"
#include "platform/runtime/Player.h"
#include "platform/runtime/RuntimeLog.h"
#include "platform/utils/RealTimePacing.h"
#include "tests/support/ClockWatch.h"
#include "tests/support/DevServerFixture.h"

using flash::Value;
using flash::events::Event;
using flash::events::HTTPStatusEvent;
using flash::events::IOErrorEvent;
using flash::events::Listener;
using flash::events::SecurityErrorEvent;
using flash::net::URLLoader;
using flash::net::URLRequest;
using flash::net::URLVariables;
using flash::runtime::Player;
using mossgate::testing::ClockWatch;

namespace {

// What a loader reported, in order.
struct Outcome {
  // Event types in arrival order across all four recorded types, so a test can compare the whole
  // sequence and not just the presence of one event.
  std::vector<std::string> events;
  // Stays -1 when no HTTP_STATUS event came. 0 is a real report, seen when a time-out or a refused
  // connection left no HTTP reply.
  int status = -1;
  std::string errorText;
  bool finished() const {
    // HTTP_STATUS comes before the end and does not count as one: {httpStatus} is unfinished,
    // {httpStatus, complete} is finished. Each other recorded type ends a load.
    return !events.empty() && events.back() != HTTPStatusEvent::HTTP_STATUS;
  }
  // Empty when nothing came, so a comparison fails with a readable message where `back()` on an
  // empty vector would be undefined behaviour.
  std::string last() const { return events.empty() ? "" : events.back(); }
};

// Registers one listener under four types. It holds `out` by reference, so the Outcome must
// outlive every event the loader can still send.
void record(URLLoader& loader, Outcome& out) {
  auto onAny = Listener::fromFunction([&out](Event& e) {
    out.events.push_back(e.type());
    // Fields are picked by the event's class rather than its type string, so both kinds of error
    // event fill `errorText`. A later event overwrites what an earlier one left.
    if (auto* s = dynamic_cast<HTTPStatusEvent*>(&e)) out.status = s->status;
    if (auto* err = dynamic_cast<flash::events::ErrorEvent*>(&e)) out.errorText = err->text;
  });
  for (const char* type : {Event::COMPLETE, IOErrorEvent::IO_ERROR, SecurityErrorEvent::SECURITY_ERROR,
                           HTTPStatusEvent::HTTP_STATUS}) {
    loader.addEventListener(type, onAny);
  }
}

// Adds blocking fetches to the server fixture. They suit tests that care about the result; tests
// that care about timing call `load()` themselves.
class URLLoaderTest : public mossgate::testing::DevServerFixture {
 protected:
  // Loads `url` and runs frames until the loader reported its end.
  Outcome fetch(const std::shared_ptr<URLLoader>& loader, const std::shared_ptr<URLRequest>& request) {
    // The recorder goes on before `load()` so that no event can be missed. If the wait gives up,
    // the failure is noted with the address and the partial Outcome is still returned, so callers
    // must check `last()`.
    Outcome out;
    record(*loader, out);
    loader->load(request);
    EXPECT_TRUE(runUntil([&] { return out.finished(); })) << request->url;
    return out;
  }
  // The temporary loader lives until the inner `fetch` returns, which covers the whole wait. Use
  // the other overload when `data` or other loader fields are needed afterwards.
  Outcome fetch(const std::string& url) { return fetch(URLLoader::make(), URLRequest::make(url)); }
};

TEST_F(URLLoaderTest, ReplyArrivesAsTextInAFrameAfterLoad) {
  const std::string body = "<config a=\"1\">héllo</config>";
  writeFile("remote/config.xml", body);
  auto loader = URLLoader::make();
  Outcome out;
  record(*loader, out);
  loader->load(URLRequest::make(server->url("/remote/config.xml")));
  EXPECT_TRUE(out.events.empty());  // nothing from inside load()
  EXPECT_TRUE(loader->loading());
  ASSERT_TRUE(runUntil([&] { return out.finished(); }));
  EXPECT_EQ(out.events, (std::vector<std::string>{HTTPStatusEvent::HTTP_STATUS, Event::COMPLETE}));
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(loader->data.toString(), body);
  // The total counts bytes, not characters. With "é" taking two bytes in UTF-8, this body is 28
  // characters but 29 bytes, so a count of decoded characters would fail here.
  EXPECT_EQ(loader->bytesTotal, static_cast<double>(body.size()));
  EXPECT_FALSE(loader->loading());
  EXPECT_EQ(URLLoader::activeCount(), 0u);
  // Comparing the full list also proves that the load made exactly one request.
  EXPECT_EQ(server->requests(), std::vector<std::string>{"GET /remote/config.xml"});
}

// Runs each failure through the same checks: the last event is an IO error, no COMPLETE came at
// any point, and the text carries #2032.
TEST_F(URLLoaderTest, FailuresAreIOErrors) {
  writeFile("slow.xml", "<slow/>");
  writeFile("big.bin", std::string(64 * 1024, 'x'));
  // A second server is started only to learn a port number that can be bound on this machine.
  // Leaving the inner scope destroys it, and a connection to that port is then refused.
  int closedPort;
  {
    mossgate::devserver::DevServer other(root);
    closedPort = other.start();
  }  // stopped: nothing listens there now
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string path;
    int status;  // in HTTP_STATUS; -1: not checked
  } cases[] = {
      {"missing file", [] {}, "/nothing-here.xml", 404},
      {"server error", [this] { server->fail("/broken.xml", 500); }, "/broken.xml", 500},
      {"forbidden", [this] { server->fail("/secret.xml", 403); }, "/secret.xml", 403},
      {"slow reply",
       [this] {
         // The limit of 100 ms passes long before the 2000 ms delay ends, so no status line has
         // been received and the reported status is 0.
         server->delay("/slow.xml", 2000);
         URLLoader::setTotalTimeoutMs(100);
       },
       "/slow.xml", 0},
      {"oversize file", [] { URLLoader::setMaxBytes(1000); }, "/big.bin", -1},
      {"oversize garbage",
       [this] {
         server->garbage("/junk", 5000);
         URLLoader::setMaxBytes(1000);
       },
       "/junk", -1},
  };
  for (auto& c : cases) {
    // Limits outlive a loader, so the 100 ms of the slow case would otherwise apply to the cases
    // after it. The reset has to come before `arrange()`, or it would wipe the limit the case just
    // set.
    URLLoader::resetLimits();
    c.arrange();
    auto out = fetch(server->url(c.path));
    EXPECT_EQ(out.last(), IOErrorEvent::IO_ERROR) << c.name;
    // Looking at the last event alone would let through a loader that reported COMPLETE and then
    // an error.
    EXPECT_EQ(std::count(out.events.begin(), out.events.end(), Event::COMPLETE), 0) << c.name;
    // 0 is an expected status in its own right, so only negative values skip the check.
    if (c.status >= 0) {
      EXPECT_EQ(out.status, c.status) << c.name;
    }
    EXPECT_NE(out.errorText.find("#2032"), std::string::npos) << c.name << ": " << out.errorText;
  }
  // Clears the size limit left by the last case before the refused connection is tried.
  URLLoader::resetLimits();
  auto refused = fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/x.xml");
  EXPECT_EQ(refused.last(), IOErrorEvent::IO_ERROR);
  EXPECT_EQ(refused.status, 0);
}

// ---- the clock ----

// When a loader's last event came, on the runtime's clock and in real time,
// both since `watch` began.
struct Arrival {
  // Both times stay at -1 if no end event came, which makes the "not earlier than" checks fail
  // instead of passing by accident.
  double clockMs = -1;
  double realMs = -1;
};

// Listens for COMPLETE and IO_ERROR only; a security error would leave `arrival` untouched. Both
// references must stay valid for as long as the loader can report.
void timeArrival(URLLoader& loader, const ClockWatch& watch, Arrival& arrival) {
  auto onEnd = Listener::fromFunction([&watch, &arrival](Event&) {
    arrival.clockMs = watch.clockElapsed();
    arrival.realMs = watch.realElapsed();
  });
  loader.addEventListener(Event::COMPLETE, onEnd);
  loader.addEventListener(IOErrorEvent::IO_ERROR, onEnd);
}

TEST_F(URLLoaderTest, AReplyComesWhenTheServerAnsweredOnTheClockAsInRealTime) {
  constexpr double kDelay = 1500;
  writeFile("slow.xml", "<slow/>");
  server->delay("/slow.xml", kDelay);
  auto loader = URLLoader::make();
  Outcome out;
  record(*loader, out);
  // Started before `load()`, so the measured span contains the whole transfer and can be compared
  // with the server's delay directly.
  ClockWatch watch;
  Arrival arrival;
  timeArrival(*loader, watch, arrival);
  loader->load(URLRequest::make(server->url("/slow.xml")));
  // A wait of about the server's delay sees the reply: the clock does not
  // run ahead while the transfer is in flight.
  Player::instance().advance(kDelay + 3000);
  ASSERT_EQ(out.last(), Event::COMPLETE);
  EXPECT_GE(arrival.clockMs, kDelay);
  // Events are delivered by frames, so the clock may lead real time by up to one frame interval
  // when the reply is seen. More than that would mean the clock ran ahead of the transfer.
  EXPECT_LE(arrival.clockMs, arrival.realMs + Player::instance().frameInterval());
  // Guards the next check: with no frame seen in flight, an empty list of frames that ran ahead
  // would prove nothing.
  EXPECT_GE(watch.framesInFlight(), 1u);
  EXPECT_TRUE(watch.aheadWhileInFlight().empty()) << ::testing::PrintToString(watch.aheadWhileInFlight());
  // Nothing in flight: the rest of the wait ran free.
  EXPECT_EQ(flash::utils::RealTimePacing::instance().inFlight(), 0u);
  // Waiting for the transfer must not stretch or shorten the requested wait: 1500 + 3000 gives
  // exactly 4500 ms on the clock.
  EXPECT_EQ(watch.clockElapsed(), kDelay + 3000);
}

TEST_F(URLLoaderTest, ATimeOutComesAfterItsTimeOnBothClocks) {
  // The three times are chosen to leave one possible cause. The limit ends at 1000 ms, the wait at
  // 4000 and the server would answer only at 5000, so an end event within the wait can only be the
  // time-out.
  constexpr long kTimeout = 1000;
  writeFile("slow.xml", "<slow/>");
  server->delay("/slow.xml", 5000);
  URLLoader::setTotalTimeoutMs(kTimeout);
  auto loader = URLLoader::make();
  Outcome out;
  record(*loader, out);
  ClockWatch watch;
  Arrival arrival;
  timeArrival(*loader, watch, arrival);
  loader->load(URLRequest::make(server->url("/slow.xml")));
  Player::instance().advance(4000);
  ASSERT_EQ(out.last(), IOErrorEvent::IO_ERROR);
  EXPECT_EQ(out.status, 0);
  EXPECT_GE(arrival.realMs, kTimeout);
  // The limit is checked on each clock separately. A frame clock running freely could reach 1000
  // ms almost at once, and a clock standing still would lag behind real time.
  EXPECT_GE(arrival.clockMs, kTimeout);
  EXPECT_LE(arrival.clockMs, arrival.realMs + Player::instance().frameInterval());
  EXPECT_TRUE(watch.aheadWhileInFlight().empty()) << ::testing::PrintToString(watch.aheadWhileInFlight());
}

TEST_F(URLLoaderTest, AReplyComesNoEarlierOnTheClockThanTheTransferTook) {
  // The delay is less than half of the 1200 ms sleep below, so the reply should be waiting before
  // the first frame runs.
  constexpr double kDelay = 500;
  writeFile("a.xml", "<a/>");
  server->delay("/a.xml", kDelay);
  auto loader = URLLoader::make();
  Outcome out;
  record(*loader, out);
  ClockWatch watch;
  Arrival arrival;
  timeArrival(*loader, watch, arrival);
  loader->load(URLRequest::make(server->url("/a.xml")));
  // The script thread is busy and the clock stands still while the reply
  // comes back; the frames after that still see it only once the clock has
  // run for as long as the transfer took.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_TRUE(runUntil([&] { return out.finished(); }));
  EXPECT_EQ(out.last(), Event::COMPLETE);
  // Delivering on the first frame after the sleep would give a clock time far below 500 ms,
  // although the reply is already there in real time.
  EXPECT_GE(arrival.clockMs, kDelay);
}

// The format has to be set before the load. It decides what `data` becomes: a ByteArray for BINARY
// and a URLVariables for VARIABLES.
TEST_F(URLLoaderTest, DataFormats) {
  server->garbage("/junk", 4096);
  auto binary = URLLoader::make();
  binary->dataFormat = flash::net::URLLoaderDataFormat::BINARY;
  ASSERT_EQ(fetch(binary, URLRequest::make(server->url("/junk"))).last(), Event::COMPLETE);
  // The cast result is asserted before use, since `data` can hold other types and a failed cast
  // must not be dereferenced.
  auto bytes = binary->data.as<flash::utils::ByteArray>();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->length(), 4096u);

  server->reply("/vars", "a=1&b=two%20words", "text/plain");
  auto vars = URLLoader::make();
  vars->dataFormat = flash::net::URLLoaderDataFormat::VARIABLES;
  ASSERT_EQ(fetch(vars, URLRequest::make(server->url("/vars"))).last(), Event::COMPLETE);
  auto decoded = vars->data.as<URLVariables>();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->getProperty("b").toString(), "two words");

  // The transfer itself succeeds here, but "<xml/>" has no "=" and cannot be decoded as variables.
  // The loader reports that as an IO error and not as COMPLETE.
  server->reply("/not-vars", "<xml/>", "text/xml");
  auto bad = URLLoader::make();
  bad->dataFormat = flash::net::URLLoaderDataFormat::VARIABLES;
  EXPECT_EQ(fetch(bad, URLRequest::make(server->url("/not-vars"))).last(), IOErrorEvent::IO_ERROR);
}

TEST_F(URLLoaderTest, OnlyHttpAndHttpsAreLoaded) {
  // The file really exists at the path used in the file: addresses, so undefined `data` cannot be
  // explained by a missing file.
  writeFile("a.xml", "<a/>");
  const std::string target = (root / "a.xml").string();
  // The upper-case scheme checks that the comparison ignores case. The explicit `std::string`
  // gives all list elements one type, which the range-for needs to deduce the list.
  for (std::string url : {"file://" + target, std::string("FILE://") + target, std::string("ftp://127.0.0.1/a.xml"),
                          std::string("data:text/plain,hello"), std::string("javascript:alert(1)")}) {
    auto loader = URLLoader::make();
    auto out = fetch(loader, URLRequest::make(url));
    // The exact list matters: a refused scheme gives one security error and no HTTP_STATUS before
    // it.
    EXPECT_EQ(out.events, std::vector<std::string>{SecurityErrorEvent::SECURITY_ERROR}) << url;
    EXPECT_TRUE(loader->data.isUndefined()) << url;
  }
  // Without a scheme there is nothing to load.
  EXPECT_EQ(fetch("a.xml").last(), IOErrorEvent::IO_ERROR);
  // Covers all the addresses above, including the bare "a.xml", which must not be resolved against
  // some base address and then requested.
  EXPECT_TRUE(server->requests().empty());
}

// Looks only at what the server recorded, so the results of both fetches are ignored and no reply
// is set up for /q or /p.
TEST_F(URLLoaderTest, RequestDataGoesIntoTheQueryOrTheBody) {
  auto vars = URLVariables::make();
  vars->setDynamic("id", Value("7"));
  vars->setDynamic("name", Value("two words"));
  // The address already has a query, so the variables must be joined with "&": "x=1" and
  // "id=7&name=two%20words" become one query. A second "?" would change the recorded line.
  auto get = URLRequest::make(server->url("/q?x=1"));
  get->data = vars;
  fetch(URLLoader::make(), get);
  auto post = URLRequest::make(server->url("/p"));
  // With POST the same variables leave the address alone, so the recorded request line is just
  // "POST /p".
  post->method = flash::net::URLRequestMethod::POST;
  post->data = vars;
  fetch(URLLoader::make(), post);
  EXPECT_EQ(server->requests(), (std::vector<std::string>{"GET /q?x=1&id=7&name=two%20words", "POST /p"}));
}

// libcurl reads an address up to its first NUL: "/icons/cut.png\0/elsewhere"
// would fetch "/icons/cut.png", which the server holds. Such an address is
// refused whole, wherever the NUL is, and nothing at all is asked for; the
// same addresses without the NUL are fetched, so the server does record
// what reaches it.
TEST_F(URLLoaderTest, AnAddressHoldingANulIsRefusedWholeNeverFetchedCut) {
  using namespace std::string_literals;
  writeFile("icons/cut.png", "a picture");
  writeFile("a.xml", "<a/>");
  // The `s` suffix on the literals below keeps the embedded NUL. A plain literal would end at it
  // when turned into a string, and the cases would test nothing.
  struct Case {
    const char* where;
    std::string url;
    Value data;  // sent as the query
    std::string cut;  // what a fetch up to the NUL would ask for
  } cases[] = {
      {"in the path", server->url("/icons/cut.png\0/elsewhere"s), Value(), "GET /icons/cut.png"},
      {"right after the host", server->url("/\0/icons/cut.png"s), Value(), "GET /"},
      {"in the address's query", server->url("/a.xml?v=1\0&w=2"s), Value(), "GET /a.xml?v=1"},
      {"in the request's data", server->url("/a.xml"), Value("v=1\0&w=2"s), "GET /a.xml?v=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Each case judges the full request list, so entries from the case before must go first.
    server->clearRequests();
    auto request = URLRequest::make(c.url);
    request->data = c.data;
    auto loader = URLLoader::make();
    const auto out = fetch(loader, request);
    EXPECT_EQ(out.events, std::vector<std::string>{IOErrorEvent::IO_ERROR});
    EXPECT_NE(out.errorText.find("#2032"), std::string::npos) << out.errorText;
    EXPECT_NE(out.errorText.find("holds a NUL character"), std::string::npos) << out.errorText;
    EXPECT_TRUE(loader->data.isUndefined());
    EXPECT_EQ(server->requests(), std::vector<std::string>{}) << "fetched cut";

    // Without the NUL the address is fetched.
    std::string whole = c.url;
    // Removes just the NUL character and keeps what follows: "/a.xml?v=1\0&w=2" becomes
    // "/a.xml?v=1&w=2". The case with the NUL in its data has a clean address, so its data is
    // replaced below instead.
    if (const size_t nul = whole.find('\0'); nul != std::string::npos) whole.erase(nul, 1);
    auto plain = URLRequest::make(whole);
    if (c.data.isString()) plain->data = Value("v=1&w=2");
    fetch(URLLoader::make(), plain);
    // Stops the test before the list is indexed if the control request did not arrive.
    ASSERT_EQ(server->requests().size(), 1u);
    // For the query cases the control is "GET /a.xml?v=1&w=2", while a cut one would be "GET
    // /a.xml?v=1". The difference shows that the server's record can tell the two apart.
    EXPECT_NE(server->requests()[0], c.cut) << "the control reached the server whole";
  }
}

// Every failure's text names the request's address without its query: the
// query carries the device's id (the common request variables send
// localID), and the address's own query is left out with it. That holds
// for the texts the loader writes (a status, a time-out, a refused
// connection, a reply too large, a scheme it does not load, a redirect to
// one) and for libcurl's own words (a redirect it cannot follow).
TEST_F(URLLoaderTest, AFailuresTextNamesTheAddressWithoutItsQuery) {
  writeFile("big.bin", std::string(64 * 1024, 'x'));
  writeFile("slow.xml", "<slow/>");
  int closedPort;
  {
    mossgate::devserver::DevServer other(root);
    closedPort = other.start();
  }
  // Sent as localID with each request and then searched for in the failure text. The redirect
  // targets carry a different value, 32 sevens, so a leak shows which address it came from.
  const std::string secret = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string url;    // the request's address, with a query of its own
    std::string event;  // the failure's type
    std::string named;  // the address the text names
  } cases[] = {
      {"a redirect to file:", [this] { server->redirect("/cfg.xml", "file:///etc/passwd"); },
       server->url("/cfg.xml?v=2"), SecurityErrorEvent::SECURITY_ERROR, server->url("/cfg.xml")},
      {"a redirect to ftp: with a query",
       [this] { server->redirect("/cfg.xml", "ftp://127.0.0.1/x?localID=" + std::string(32, '7')); },
       server->url("/cfg.xml?v=2"), SecurityErrorEvent::SECURITY_ERROR, server->url("/cfg.xml")},
      {"a redirect libcurl cannot parse",
       [this] { server->redirect("/cfg.xml", "http://127.0.0.1:99999/?localID=" + std::string(32, '7')); },
       server->url("/cfg.xml?v=2"), IOErrorEvent::IO_ERROR, server->url("/cfg.xml")},
      {"not found", [] {}, server->url("/missing.xml?v=2#top"), IOErrorEvent::IO_ERROR, server->url("/missing.xml")},
      {"a refused connection", [] {}, "http://127.0.0.1:" + std::to_string(closedPort) + "/x.xml?v=2",
       IOErrorEvent::IO_ERROR, "http://127.0.0.1:" + std::to_string(closedPort) + "/x.xml"},
      {"a time-out",
       [this] {
         server->delay("/slow.xml", 3000);
         URLLoader::setTotalTimeoutMs(300);
       },
       server->url("/slow.xml?v=2"), IOErrorEvent::IO_ERROR, server->url("/slow.xml")},
      {"too large", [] { URLLoader::setMaxBytes(1000); }, server->url("/big.bin?v=2"), IOErrorEvent::IO_ERROR,
       server->url("/big.bin")},
      {"a scheme it does not load", [] {}, "ftp://127.0.0.1/x.xml?v=2", SecurityErrorEvent::SECURITY_ERROR,
       "ftp://127.0.0.1/x.xml"},
      {"no scheme", [] {}, "x.xml?v=2", IOErrorEvent::IO_ERROR, "x.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Several cases redirect the same /cfg.xml, so the rules of the case before are removed, along
    // with its limits, before `arrange()` sets new ones.
    server->clearAll();
    URLLoader::resetLimits();
    c.arrange();
    auto request = URLRequest::make(c.url);
    auto vars = URLVariables::make();
    vars->setDynamic("localID", Value(secret));
    vars->setDynamic("platform", Value("IOS"));
    // These variables are added to the query the address already has, so a text that drops only
    // one of the two queries still fails.
    request->data = vars;
    const auto out = fetch(URLLoader::make(), request);
    ASSERT_EQ(out.last(), c.event) << out.errorText;
    EXPECT_NE(out.errorText.find(c.named), std::string::npos) << out.errorText;
    // The bare "?" is the broadest check: the text may not even show that there was a query. The
    // other entries name what leaked when it fails.
    for (const std::string& held : {secret, std::string("localID"), std::string("platform="), std::string("v=2"),
                                    std::string(32, '7'), std::string("?")})
      EXPECT_EQ(out.errorText.find(held), std::string::npos) << held << " in: " << out.errorText;
  }
}

// Compares two cutters. `withoutQuery` takes its input as one address and drops everything from
// the first "?" or "#". `withoutQueries` takes running text and removes only each query. In "host
// h? port 1?localID=7\tthen" the first "?" goes alone because a space follows, and the second goes
// up to the tab.
TEST(WebAddressInMessages, AddressesAndTextsWithoutTheirQueries) {
  struct Case {
    std::string in, address, text;
  } cases[] = {
      {"http://h/a.xml?localID=7#top", "http://h/a.xml", "http://h/a.xml"},
      {"http://h/a.xml#top?x", "http://h/a.xml", "http://h/a.xml#top"},
      {"http://h/?", "http://h/", "http://h/"},
      {"http://h/plain", "http://h/plain", "http://h/plain"},
      {"", "", ""},
      {"Bad URL 'http://h/a?localID=7' given", "Bad URL 'http://h/a", "Bad URL 'http://h/a' given"},
      {"Redirect to <http://h/a?x=1&y=2> refused", "Redirect to <http://h/a", "Redirect to <http://h/a> refused"},
      {"Malformed input: \"/a?localID=7\"", "Malformed input: \"/a", "Malformed input: \"/a\""},
      {"host h? port 1?localID=7\tthen", "host h", "host h port 1\tthen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flash::net::WebAddress::withoutQuery(c.in), c.address) << c.in;
    EXPECT_EQ(flash::net::WebAddress::withoutQueries(c.in), c.text) << c.in;
  }
}

// Two ways of dropping a load are compared: `close()` on one loader, and a player reset that ends
// the run of the other. Both must stop loading at once and stay silent later.
TEST_F(URLLoaderTest, ClosedLoadersAndThoseOfAnEndedRunReportNothing) {
  writeFile("a.xml", "<a/>");
  server->delay("/a.xml", 100);
  auto closed = URLLoader::make();
  auto ofOldRun = URLLoader::make();
  Outcome closedOut, oldRunOut;
  record(*closed, closedOut);
  record(*ofOldRun, oldRunOut);
  closed->load(URLRequest::make(server->url("/a.xml")));
  ofOldRun->load(URLRequest::make(server->url("/a.xml")));
  closed->close();
  EXPECT_FALSE(closed->loading());
  flash::runtime::Player::instance().reset();
  EXPECT_FALSE(ofOldRun->loading());
  EXPECT_EQ(URLLoader::activeCount(), 0u);
  // A later, slower transfer of the same server ends after those would have.
  server->delay("/b.xml", 400);
  writeFile("b.xml", "<b/>");
  auto control = fetch(server->url("/b.xml"));
  EXPECT_EQ(control.last(), Event::COMPLETE);
  EXPECT_TRUE(closedOut.events.empty());
  EXPECT_TRUE(oldRunOut.events.empty());
  EXPECT_TRUE(closed->data.isUndefined());
}

// The test's only reference to the loader ends with the inner block, so the running transfer must
// keep it alive. The listener reads the loader from the event, because capturing the pointer would
// itself hold the loader.
TEST_F(URLLoaderTest, UnheldLoaderStillDelivers) {
  writeFile("a.xml", "<a/>");
  std::string got;
  {
    auto loader = URLLoader::make();
    loader->addEventListener(Event::COMPLETE, Listener::fromFunction([&got](Event& e) {
                               got = e.currentTargetAs<URLLoader>()->data.toString();
                             }));
    loader->load(URLRequest::make(server->url("/a.xml")));
  }
  ASSERT_TRUE(runUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "<a/>");
}

// The table fixes the decoding rules: "+" and %XX are decoded, empty pieces between "&" are
// skipped, only the first "=" splits a pair, and a repeated name collects its values. Three values
// for "a" print as "1,2,3".
TEST(URLVariablesTest, DecodeTable) {
  struct Case {
    const char* source;
    std::vector<std::pair<std::string, std::string>> pairs;  // name, String(value)
  } cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"name=two+words%21", {{"name", "two words!"}}},
      {"a=&b=x", {{"a", ""}, {"b", "x"}}},
      {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"a=x=y", {{"a", "x=y"}}},
      {"a=1&a=2&a=3", {{"a", "1,2,3"}}},
      {"%E4%BD%A0=%e5%a5%bd", {{"\xE4\xBD\xA0", "\xE5\xA5\xBD"}}},
  };
  for (auto& c : cases) {
    URLVariables v(c.source);
    ASSERT_EQ(v.dynamicProperties().size(), c.pairs.size()) << c.source;
    // Compared by index, so the order of first appearance counts too. The size assertion above
    // keeps the indexing in range.
    for (size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(v.dynamicProperties()[i].first, c.pairs[i].first) << c.source;
      EXPECT_EQ(v.dynamicProperties()[i].second.toString(), c.pairs[i].second) << c.source;
    }
  }
  // The table compares text, where an array and the string "1,2" look alike, so the type is
  // checked here.
  EXPECT_TRUE(URLVariables("a=1&a=2").getProperty("a").isArray());
  // In turn: no "=", an empty name, a digit that is not hexadecimal, an escape cut short, and a
  // bad pair after a good one. The last shows that "a" is not kept when "b" fails.
  for (const char* bad : {"abc", "=1", "a=%G1", "a=%4", "a=1&b"}) {
    URLVariables v;
    try {
      v.decode(bad);
      ADD_FAILURE() << bad << " decoded";
    } catch (const flash::Error& e) {
      EXPECT_EQ(e.errorID(), 2101) << bad;
    }
    EXPECT_TRUE(v.dynamicProperties().empty()) << bad;  // nothing half-added
  }
}

// Encoding is stricter than decoding: a space becomes %20 and never "+", an array repeats its
// name, and null is written like an empty string.
TEST(URLVariablesTest, EncodeTableAndRoundTrip) {
  struct Case {
    std::vector<std::pair<std::string, Value>> props;
    const char* encoded;
  } cases[] = {
      {{{"a", Value("1")}, {"b", Value(2.5)}}, "a=1&b=2.5"},
      {{{"q", Value("two words&more=yes")}}, "q=two%20words%26more%3Dyes"},
      {{{"k y", Value("\xC3\xBC~._-")}}, "k%20y=%C3%BC~._-"},
      {{{"list", Value::array({Value("x"), Value(1)})}}, "list=x&list=1"},
      {{{"empty", Value("")}, {"none", Value::null()}}, "empty=&none="},
  };
  for (auto& c : cases) {
    URLVariables v;
    for (auto& [name, value] : c.props) v.setDynamic(name, value);
    EXPECT_EQ(v.toString(), c.encoded);
    // The round trip compares encoded text, not values, because types are lost: 2.5 comes back as
    // a string, and null as an empty one.
    URLVariables back(v.toString());
    EXPECT_EQ(back.toString(), c.encoded);
  }
}

TEST(NavigateToURLTest, OpensOnlyHttpAndHttpsAndRecordsThem) {
  using namespace std::string_literals;
  // The first call keeps the accepted addresses from opening a real browser. The list of navigated
  // addresses is global, so it is emptied before anything is compared.
  flash::net::setNavigateOpensBrowser(false);
  flash::net::clearNavigatedURLs();
  struct Case {
    std::string url;
    bool accepted;
  } cases[] = {
      {"http://example.com/more", true},
      {"HTTPS://example.com/a?b=1#c", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/x", false},
      {"mailto:someone@example.com", false},
      {"http:///no-host", false},
      {"http://example.com/a\nb", false},
      {"http://example.com/cut\0/elsewhere"s, false},
      {"http://example.com/\0"s, false},
      {"-h", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (auto& c : cases) {
    EXPECT_EQ(flash::net::navigateToURL(URLRequest::make(c.url), "_blank"), c.accepted) << c.url;
    // Builds the expected list in call order from the accepted cases, so the final comparison also
    // shows that refused addresses were not recorded. The address is kept as given, "HTTPS"
    // included.
    if (c.accepted) expected.push_back(c.url);
  }
  auto withVars = URLRequest::make("https://example.com/page");
  auto vars = URLVariables::make();
  vars->setDynamic("id", Value("a b"));
  withVars->data = vars;
  EXPECT_TRUE(flash::net::navigateToURL(withVars));
  // The page has no query of its own, so the encoded variables are attached with "?", and the
  // recorded address is the complete one.
  expected.push_back("https://example.com/page?id=a%20b");
  EXPECT_EQ(flash::net::navigatedURLs(), expected);
  flash::net::clearNavigatedURLs();
}

// The runtime log's lines written since `before`, as text.
std::vector<std::string> logSince(uint64_t before) {
  std::vector<std::string> out;
  for (const auto& line : flash::runtime::RuntimeLog::since(before)) out.push_back(line.text);
  return out;
}

// Waits, as a hang guard only, until `done` holds.
bool eventually(const std::function<bool()>& done) {
  // 3000 sleeps of 10 ms give up after about 30 seconds. The condition is asked once more at the
  // end, so one that came true during the last sleep still counts.
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// A refused link's line says why, names the address whole up to its query
// (a NUL written out, never cut at), and leaves the query out.
TEST(NavigateToURLTest, ARefusalSaysWhyAndLeavesTheQueryOut) {
  using namespace std::string_literals;
  flash::net::setNavigateOpensBrowser(false);
  flash::net::clearNavigatedURLs();
  struct Case {
    std::string url;
    Value data;
    // The escapes are doubled on purpose: the log must hold the visible characters \x00 and \n,
    // which keeps a refusal on one line.
    std::string line;
  } cases[] = {
      {"http://example.com/cut\0/elsewhere?localID=7"s, Value(),
       "mossgate: navigateToURL refused 'http://example.com/cut\\x00/elsewhere' (the address holds a NUL "
       "character)"},
      {"https://example.com/page", Value("localID=7&x=\0"s),
       "mossgate: navigateToURL refused 'https://example.com/page' (a NUL character in the query)"},
      {"https://example.com/page", Value("localID=7&x=\t"),
       "mossgate: navigateToURL refused 'https://example.com/page' (control characters in the query)"},
      {"http://example.com/a\nb?localID=7", Value(),
       "mossgate: navigateToURL refused 'http://example.com/a\\nb' (control characters in the address)"},
      {"file:///etc/passwd?localID=7", Value(),
       "mossgate: navigateToURL refused 'file:///etc/passwd' (only http and https addresses open)"},
  };
  for (const auto& c : cases) {
    auto request = URLRequest::make(c.url);
    request->data = c.data;
    const uint64_t before = flash::runtime::RuntimeLog::last();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(flash::net::navigateToURL(request)) << c.line;
    testing::internal::GetCapturedStderr();
    // Exactly one line per refusal. What the call writes to stderr is captured and dropped; only
    // the log is judged.
    EXPECT_EQ(logSince(before), std::vector<std::string>{c.line});
  }
  EXPECT_EQ(flash::net::navigatedURLs(), std::vector<std::string>{});
}

TEST(NavigateToURLTest, TheLogSaysWhetherTheDesktopsOpenerOpenedTheLink) {
  namespace fs = std::filesystem;
  // The process id keeps test runs in parallel apart. The directory is removed first in case an
  // earlier process with the same id left one behind.
  const fs::path dir = fs::temp_directory_path() / ("mossgate-opener-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Three desktops: one without an opener, one whose opener works, one whose opener fails.
  for (const char* name : {"none", "works", "fails"}) fs::create_directories(dir / name);
  // Writes a shell script under the name that is looked up through PATH, and makes it executable,
  // without which it could not be started.
  const auto opener = [&](const char* name, const std::string& body) {
    const fs::path script = dir / name / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
  };
  // Uses only `echo` and a redirection, which the shell handles itself. PATH holds nothing but
  // this directory, so an external command would not be found.
  opener("works", "echo \"$1\" >'" + (dir / "opened.txt").string() + "'");
  opener("fails", "exit 3");
  const char* path = std::getenv("PATH");
  // Copied because the pointer from `getenv` may become invalid once `setenv` changes the
  // variable.
  const std::string oldPath = path ? path : "";
  flash::net::OpenLinksInBrowser opening;
  // Points PATH at one desktop for the duration of the call and returns the log position from just
  // before it. The call must return true for all three desktops, since accepting an address does
  // not depend on the opener's success.
  const auto open = [&](const char* desktop, const std::string& url) {
    ::setenv("PATH", (dir / desktop).c_str(), 1);
    const uint64_t before = flash::runtime::RuntimeLog::last();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(flash::net::navigateToURL(URLRequest::make(url)));
    testing::internal::GetCapturedStderr();
    ::setenv("PATH", oldPath.c_str(), 1);
    return before;
  };

  uint64_t before = open("none", "http://example.com/none");
  EXPECT_EQ(logSince(before), std::vector<std::string>{"mossgate: link not opened: http://example.com/none "
                                                       "(cannot start xdg-open: No such file or directory)"});

  before = open("works", "http://example.com/works");
  EXPECT_EQ(logSince(before), std::vector<std::string>{"mossgate: link opened: http://example.com/works"});
  // The shell creates the file before `echo` fills it, so existence alone could lead to reading an
  // empty file. Waiting for a size above zero closes that gap.
  EXPECT_TRUE(eventually([&] { return fs::exists(dir / "opened.txt") && fs::file_size(dir / "opened.txt") > 0; }));
  std::ifstream in(dir / "opened.txt");
  std::string handed;
  std::getline(in, handed);
  EXPECT_EQ(handed, "http://example.com/works");

  before = open("fails", "http://example.com/fails");
  // Starting the opener and its exit are two separate reports. The link first counts as opened,
  // and the exit status 3 is known only once the script has ended.
  const std::vector<std::string> failed = {"mossgate: link opened: http://example.com/fails",
                                           "mossgate: xdg-open did not open http://example.com/fails (exit status 3)"};
  // The second line can arrive during the wait, after the call has returned, so stderr is captured
  // here as well.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(eventually([&] { return logSince(before).size() >= 2; }));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(logSince(before), failed);

  flash::net::clearNavigatedURLs();
  fs::remove_all(dir);
}

}  // namespace
