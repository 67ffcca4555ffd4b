// The ads in the program itself: a configuration record with AdMob and
// Chartboost ids, an ad start date in the past and a launch ad, a remote
// configuration served over loopback with a click list, and --extensions
// filling both networks; a headless replay watches what shows.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/DevServerFixture.h"
#include "tools/configrec/ConfigRec.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<nlohmann::json> jsonLines(const fs::path& p) {
  std::vector<nlohmann::json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

class AdsProgram : public mossgate::testing::DevServerFixture {};

TEST_F(AdsProgram, LaunchAdTapPacingAndSpacingInAHeadlessRun) {
  writeFile("config/game_en.xml",
            "<settings><ads value=\"ADMOB|CHARTBOOST|REVIVE\" start=\"CHARTBOOST|ADMOB\" "
            "click=\"CHARTBOOST|ADMOB\"/></settings>");
  const fs::path work = root / "work";
  fs::create_directories(work);

  // The game's own record, asking for a launch ad.
  auto source = nlohmann::ordered_json::parse(readAll(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json"));
  source["launchAd"] = true;
  ASSERT_TRUE(source["admobIds"].is_array() && source["chartboostIds"].is_array());
  const auto appId =
      mossgate::configrec::descriptorAppId(readAll(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
  // Its icon file lies beside the game's record.
  const auto values = mossgate::configrec::recordValues(source, fs::path(MOSSGATE_SOURCE_DIR) / "assets/config");
  const auto record = mossgate::configrec::writeRecord(values, appId);
  std::ofstream(work / "record.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  std::ofstream(work / "extensions.json")
      << R"({"admob": {"mode": "scripted", "fillMs": 800}, "chartboost": {"mode": "scripted", "fillMs": 1200}})";

  std::string replay =
      "# The launch ad: the first ad ready, within 40 s of the start.\n"
      "until stage.adOverlay.kind interstitial 40000\n"
      "print stage.adOverlay.network\n"
      "click stage.adOverlay.closeBtn\n"
      "expect stage.adOverlay undefined\n"
      "# Time for the ad just shown to load again, and for the remote configuration (its\n"
      "# click list) on a slow machine: while it is in flight this wait keeps to real time.\n"
      "wait 3000\n"
      "# The 30th tap asks for an ad.\n";
  for (int i = 0; i < 29; ++i) replay += "tap 20 20\n";
  replay +=
      "expect stage.adOverlay undefined\n"
      "tap 20 20\n"
      "expect stage.adOverlay.kind interstitial\n"
      "print stage.adOverlay.network\n"
      "click stage.adOverlay.closeBtn\n"
      "# Less than 20000 ms after that ad: an interstitial request shows nothing.\n"
      "wait 7000\n"
      "command PLUMWICK_SHOW_INTERSTITIAL_AD\n"
      "expect stage.adOverlay undefined\n"
      "wait 13000\n"
      "command PLUMWICK_SHOW_INTERSTITIAL_AD\n"
      "expect stage.adOverlay.kind interstitial\n"
      "shot " +
      (work / "interstitial.png").string() + "\n";
  std::ofstream(work / "ads.replay") << replay;

  const fs::path data = work / "data", out = work / "out.txt", err = work / "err.txt";
  const std::string command =
      std::string("'") + MOSSGATE_BINARY + "' --headless --device iphone5 --replay '" + (work / "ads.replay").string() +
      "' --data-dir '" + data.string() + "' --config-record '" + (work / "record.bin").string() +
      "' --remote-config '" + server->url("/config/game_en.xml") + "' --extensions '" +
      (work / "extensions.json").string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(out) << readAll(err);
  EXPECT_NE(readAll(out).find("stage.adOverlay.network = "), std::string::npos);
  EXPECT_TRUE(fs::exists(work / "interstitial.png"));

  // Every ad a placement showed is in the analytics, for both trackers; the launch ad is not.
  int showAd = 0;
  for (const auto& hit : jsonLines(data / "analytics.jsonl"))
    if (hit["screen"].get<std::string>().rfind("/Game_ShowAd/adType=", 0) == 0) ++showAd;
  EXPECT_EQ(showAd, 4) << "the tap's ad and the request 20000 ms later, each to two trackers";

  // Every load and show the adapters asked for is in the extensions' log.
  int loads = 0, shows = 0;
  std::vector<double> showTimes;
  for (const auto& line : jsonLines(data / "extensions.jsonl")) {
    if (line["kind"] != "call") continue;
    const std::string name = line["name"];
    if (name == "loadInterstitial" || name == "cacheInterstitial") ++loads;
    if (name == "showPendingInterstitial" || name == "showInterstitial") {
      ++shows;
      showTimes.push_back(line["t"].get<double>());
    }
  }
  EXPECT_GE(loads, 4);
  ASSERT_EQ(shows, 3) << "the launch ad, the 30th tap's ad and the request 20000 ms after it";
  EXPECT_LT(showTimes[0], 40000);
  EXPECT_GE(showTimes[2] - showTimes[1], 20000);
}

TEST_F(AdsProgram, AnAdColonyVideoAskedForThroughTheCommandsMutesTheGameAndCallsBack) {
  writeFile("config/game_en.xml",
            "<settings><ads value=\"ADMOB|CHARTBOOST|REVIVE\" "
            "embed=\"CHARTBOOST_V|ADCOLONY|VUNGLE\"/></settings>");
  const fs::path work = root / "work";
  fs::create_directories(work);
  // The game's own record: it holds an AdColony app id and zone.
  auto source = nlohmann::ordered_json::parse(readAll(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json"));
  ASSERT_TRUE(source["adColonyIds"].is_array() && source["adColonyIds"].size() >= 2);
  const auto appId =
      mossgate::configrec::descriptorAppId(readAll(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
  // Its icon file lies beside the game's record.
  const auto values = mossgate::configrec::recordValues(source, fs::path(MOSSGATE_SOURCE_DIR) / "assets/config");
  const auto record = mossgate::configrec::writeRecord(values, appId);
  std::ofstream(work / "record.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  std::ofstream(work / "extensions.json") << R"({"adcolony": {"mode": "scripted", "fillMs": 500, "videoMs": 8000}})";

  const std::string replay =
      "# The shell's interface is there once the game has started.\n"
      "wait 1000\n"
      "command PLUMWICK_VIDEO_AD_IS_SET\n"
      "command PLUMWICK_VIDEO_AD_CB_SUCCESS {\"handler\": {\"$callback\": "
      "\"videoDone\"}}\n"
      "# The ads start 2000 ms after the game is ready, AdColony 10000 ms "
      "after the application.\n"
      "wait 11000\n"
      "command PLUMWICK_VIDEO_AD_IS_READY\n"
      "expect SoundMixer.soundTransform.volume 1\n"
      "command PLUMWICK_SHOW_VIDEO_AD\n"
      "wait 4000\n"
      "expect stage.adOverlay.network AdColony\n"
      "expect stage.adOverlay.kind video\n"
      "expect stage.adOverlay.played 4000\n"
      "expect SoundMixer.soundTransform.volume 0\n"
      "expect callbacks.videoDone.calls 0\n"
      "shot " +
      (work / "video.png").string() +
      "\n"
      "until callbacks.videoDone.calls 1 10000\n"
      "expect stage.adOverlay undefined\n"
      "expect SoundMixer.soundTransform.volume 1\n";
  std::ofstream(work / "video.replay") << replay;

  const fs::path data = work / "data", out = work / "out.txt", err = work / "err.txt";
  const std::string command =
      std::string("'") + MOSSGATE_BINARY + "' --headless --device iphone5 --replay '" +
      (work / "video.replay").string() + "' --data-dir '" + data.string() + "' --config-record '" +
      (work / "record.bin").string() + "' --remote-config '" + server->url("/config/game_en.xml") + "' --extensions '" +
      (work / "extensions.json").string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(out) << readAll(err);
  EXPECT_NE(readAll(out).find("PLUMWICK_VIDEO_AD_IS_SET = true\n"), std::string::npos) << readAll(out);
  EXPECT_NE(readAll(out).find("PLUMWICK_VIDEO_AD_IS_READY = true\n"), std::string::npos) << readAll(out);
  EXPECT_TRUE(fs::exists(work / "video.png"));

  // The extension's side: one video shown, started and played out.
  std::vector<std::string> seen;
  for (const auto& line : jsonLines(data / "extensions.jsonl")) {
    const std::string name = line["name"];
    if (name == "showVideoAd" || name == "AdStarted" || name.rfind("AdFinished", 0) == 0) seen.push_back(name);
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "showVideoAd");
  EXPECT_EQ(seen[1], "AdStarted");
  EXPECT_EQ(seen[2].substr(0, 16), "AdFinished|true|");
  int shows = 0;
  for (const auto& hit : jsonLines(data / "analytics.jsonl"))
    if (hit["screen"].get<std::string>().rfind("/Game_ShowAd/adType=ADCOLONY", 0) == 0) ++shows;
  EXPECT_EQ(shows, 2) << "to both trackers";
}

}  // namespace
