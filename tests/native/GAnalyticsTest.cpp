#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/native/GAnalytics.h"
#include "platform/storage/StorageFiles.h"
#include "tests/support/StorageTestSupport.h"

using flash::Value;
using native::analytics::GAnalytics;
using native::analytics::GATracker;
namespace fs = std::filesystem;

namespace {

class GAnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = mossgate::testing::freshPath("ganalytics");
    flash::storage::DataDirectory::set(dir);
    GAnalytics::reset();
  }
  void TearDown() override {
    GAnalytics::reset();
    fs::remove_all(dir);
    flash::storage::DataDirectory::reset();
  }
  // The log file's lines, each parsed.
  std::vector<nlohmann::json> logLines() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  fs::path dir;
};

TEST_F(GAnalyticsTest, CreationAndTrackerLookupFailLikeTheExtension) {
  struct Case {
    const char* what;
    std::function<void()> call;
  } failing[] = {
      {"analytics before create", [] { GAnalytics::analytics(); }},
      {"create without a default tracking id", [] { GAnalytics::create(""); }},
      {"create while unsupported",
       [] {
         GAnalytics::setSupported(false);
         GAnalytics::create("UA-1");
       }},
  };
  for (auto& c : failing) {
    EXPECT_THROW(c.call(), flash::Error) << c.what;
    GAnalytics::reset();
  }

  auto ga = GAnalytics::create("UA-1");
  EXPECT_EQ(GAnalytics::analytics(), ga);
  EXPECT_EQ(ga->defaultTrackerId(), "UA-1");
  EXPECT_THROW(GAnalytics::create("UA-2"), flash::IllegalOperationError);
  EXPECT_THROW(ga->getTracker(""), flash::ArgumentError);
  EXPECT_EQ(ga->getTracker("UA-7"), ga->getTracker("UA-7"));
  EXPECT_NE(ga->getTracker("UA-7"), ga->getTracker("UA-8"));
  EXPECT_EQ(ga->defaultTracker()->trackingId(), "UA-1");
  EXPECT_TRUE(GAnalytics::hits().empty());
}

TEST_F(GAnalyticsTest, EachScreenViewIsOneLineInTheLogAndKeptInMemory) {
  auto ga = GAnalytics::create("UA-1");
  ga->getTracker("UA-1")->trackScreenView("/Game_Init/gameId=a&publisher=p");
  ga->getTracker("UA-2")->trackScreenView("/Game_Days/days=2days",
                                          Value::object({{"cd1", "x"}, {"n", 1.5}, {"b", true}}));
  // Texts that would break a line or are not UTF-8 still make exactly one line each.
  ga->getTracker("UA-1")->trackScreenView("two\nlines and \xff bad");

  const auto kept = GAnalytics::hits();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(logLines(), kept);
  struct Expect {
    const char* tracker;
    const char* screen;
  } expected[] = {{"UA-1", "/Game_Init/gameId=a&publisher=p"},
                  {"UA-2", "/Game_Days/days=2days"},
                  {"UA-1", "two\nlines and \xEF\xBF\xBD bad"}};
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i]["tracker"], expected[i].tracker) << i;
    EXPECT_EQ(kept[i]["type"], "screenview") << i;
    EXPECT_EQ(kept[i]["screen"], expected[i].screen) << i;
    EXPECT_EQ(kept[i]["seq"], i + 1) << i;
    EXPECT_GT(kept[i]["time"].get<double>(), 1.5e12) << i;  // wall-clock ms since 1970
  }
  EXPECT_FALSE(kept[0].contains("params"));
  EXPECT_EQ(kept[1]["params"], (nlohmann::json{{"cd1", "x"}, {"n", "1.5"}, {"b", "true"}}));

  // The file is appended to, never rewritten; clearing the memory leaves it.
  GAnalytics::clearHits();
  ga->getTracker("UA-1")->trackScreenView("/later/");
  EXPECT_EQ(GAnalytics::hits().size(), 1u);
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines.back()["screen"], "/later/");
  EXPECT_EQ(GAnalytics::logFile(), dir / "analytics.jsonl");
}

TEST_F(GAnalyticsTest, AHugeHitIsKeptCutAndWithoutPasswordsInTheLogAndInMemory) {
  // The house ad's descriptor goes into its event whole: megabytes for a
  // large one, and the remote address may carry a password.
  const std::string descriptor = "{\"w\":320,\"h\":480,\"pad\":\"" + std::string(3800000, 'p') + "\"}";
  auto ga = GAnalytics::create("UA-1");
  ga->getTracker("UA-1")->trackScreenView("/ReviveAd_AdInit/url=http://ann:secret@127.0.0.1/ad&data=" + descriptor,
                                          Value::object({{"url", "https://token@127.0.0.1/config.json"}}));
  const auto kept = GAnalytics::hits();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(logLines(), kept) << "the memory keeps what the log has";
  EXPECT_LE(fs::file_size(dir / "analytics.jsonl"), 2048u);
  const std::string screen = kept[0]["screen"];
  EXPECT_EQ(screen.rfind("/ReviveAd_AdInit/url=http://***@127.0.0.1/ad&data={\"w\":320,\"h\":480,\"pad\":\"ppp", 0), 0u)
      << screen.substr(0, 80);
  EXPECT_NE(screen.find("[cut from "), std::string::npos);
  EXPECT_EQ(kept[0]["params"]["url"], "https://***@127.0.0.1/config.json");
  EXPECT_EQ(kept[0]["tracker"], "UA-1");
  EXPECT_EQ(kept[0]["seq"], 1);
}

TEST_F(GAnalyticsTest, AnUnwritableLogKeepsHitsInMemoryWithoutFailing) {
  // The data folder's place is taken by a plain file: nothing can be created under it.
  fs::create_directories(dir.parent_path());
  { std::ofstream(dir) << "not a folder"; }
  auto tracker = GAnalytics::create("UA-1")->getTracker("UA-1");
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(tracker->trackScreenView("/a/"));
  EXPECT_NO_THROW(tracker->trackScreenView("/b/"));
  const auto reported = mossgate::testing::lines(::testing::internal::GetCapturedStderr());
  const auto kept = GAnalytics::hits();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1]["screen"], "/b/");
  // Said once, with the file and the reason.
  EXPECT_EQ(reported, std::vector<std::string>{"mossgate: cannot write " + (dir / "analytics.jsonl").string() +
                                               ": its folder cannot be made (Not a directory)"});
  fs::remove(dir);
}

TEST_F(GAnalyticsTest, AHitAfterALineCutByAKillStartsOnANewLine) {
  fs::create_directories(dir);
  { std::ofstream(dir / "analytics.jsonl", std::ios::binary) << "{\"seq\":9,\"time\":1,\"tra"; }
  auto tracker = GAnalytics::create("UA-1")->getTracker("UA-1");
  tracker->trackScreenView("/a/");
  tracker->trackScreenView("/b/");
  std::vector<std::string> lines;
  std::ifstream in(dir / "analytics.jsonl");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"seq\":9,\"time\":1,\"tra");  // kept as it was
  EXPECT_EQ(nlohmann::json::parse(lines[1]), GAnalytics::hits()[0]);
  EXPECT_EQ(nlohmann::json::parse(lines[2]), GAnalytics::hits()[1]);
}

TEST_F(GAnalyticsTest, MemoryKeepsOnlyTheMostRecentHits) {
  auto tracker = GAnalytics::create("UA-1")->getTracker("UA-1");
  const size_t total = GAnalytics::kMaxKeptHits + 3;
  for (size_t i = 1; i <= total; ++i) tracker->trackScreenView("/n/" + std::to_string(i));
  const auto kept = GAnalytics::hits();
  ASSERT_EQ(kept.size(), GAnalytics::kMaxKeptHits);
  EXPECT_EQ(kept.front()["screen"], "/n/4");
  EXPECT_EQ(kept.back()["screen"], "/n/" + std::to_string(total));
  EXPECT_EQ(logLines().size(), total);
}

TEST_F(GAnalyticsTest, ScriptsReachTrackersByName) {
  Value ga = Value(std::static_pointer_cast<flash::ScriptObject>(GAnalytics::create("UA-1")));
  EXPECT_EQ(ga.get("defaultTrackerId").toString(), "UA-1");
  Value tracker = ga.callMethod("getTracker", {Value("UA-9")});
  EXPECT_EQ(tracker.get("trackingId").toString(), "UA-9");
  tracker.callMethod("trackScreenView", {Value("/s/"), Value::null()});
  EXPECT_THROW(ga.callMethod("getTracker", {Value::null()}), flash::ArgumentError);
  const auto kept = GAnalytics::hits();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["tracker"], "UA-9");
  EXPECT_EQ(kept[0]["screen"], "/s/");
}

}  // namespace
