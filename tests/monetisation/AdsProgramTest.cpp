// The ads in the program itself: a configuration record with AdMob and
// Chartboost ids, an ad start date in the past and a launch ad, a remote
// configuration served over loopback with a click list, and --extensions
// filling both networks; a headless replay watches what shows.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/DevServerFixture.h"
#include "tools/configrec/ConfigRec.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

// Parses each line as a document of its own. A file that is absent gives an empty list, so callers
// check the size before indexing; a malformed line throws and fails the test.
std::vector<nlohmann::json> jsonLines(const fs::path& p) {
  std::vector<nlohmann::json> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Runs the built program as a separate process, so a test steers it only through files and
// options: the served configuration, the record, the extensions' script and the replay. What
// happened is read back from the program's output and from the analytics and extensions logs in
// its data folder. Each run needs a work folder of its own, or the logs of two runs would mix.
class AdsProgram : public mossgate::testing::DevServerFixture {
 protected:
  // The game's own record, changed by `change`, as work/record.bin.
  static void writeRecord(const fs::path& work, const std::function<void(nlohmann::ordered_json&)>& change) {
    auto source =
        nlohmann::ordered_json::parse(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json"));
    // The change is made on the parsed JSON before it is encoded, so a test edits readable keys
    // and never the binary record.
    change(source);
    const auto appId =
        mossgate::configrec::descriptorAppId(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
    const auto record = mossgate::configrec::writeRecord(mossgate::configrec::recordValues(source, fs::path(MOSSGATE_SOURCE_DIR) / "assets/config"), appId);
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the program is started. The scripts and replays below are written the same way.
    std::ofstream(work / "record.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  }
  // Runs the program headless on work/record.bin, work/ads.replay and
  // work/extensions.json, its data in work/data, with `more` options, and
  // `startDelayS` seconds of delay before the program starts (a busy
  // machine); "" when it passed, else what it said.
  std::string run(const fs::path& work, const std::string& remotePath = "/config/game_en.xml",
                  const std::string& more = "", int startDelayS = 0) {
    const fs::path out = work / "out.txt", err = work / "err.txt";
    // The first word after the `sh -c` script becomes `$0` and the rest `$@`, so the program and
    // its options pass through unchanged. With 6 the command begins: sh -c 'sleep 6; exec "$0"
    // "$@"' '<program>' and `exec` then puts the program in the shell's place, keeping its exit
    // status.
    const std::string launcher =
        startDelayS > 0 ? "sh -c 'sleep " + std::to_string(startDelayS) + "; exec \"$0\" \"$@\"' " : "";
    // Paths stand in single quotes, so they may hold spaces but no single quote. `more` is left
    // unquoted on purpose: "--date 2030-01-01T00:00:00Z" has to split into two words.
    const std::string command =
        launcher + "'" + MOSSGATE_BINARY + "' " + more + " --headless --device iphone5 --replay '" +
        (work / "ads.replay").string() + "' --data-dir '" + (work / "data").string() + "' --config-record '" +
        (work / "record.bin").string() + "' --remote-config '" + server->url(remotePath) + "' --extensions '" +
        (work / "extensions.json").string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    // `system` returns a wait status, not an exit code, so it is decoded here. The failure text
    // below shows it raw: on Linux an exit code of 1 reads as 256.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return "exit status " + std::to_string(status) + "\n" + mossgate::testing::readText(out) + mossgate::testing::readText(err);
  }
  // The calls (and events) named `name` in a run's extensions log.
  static std::vector<double> logTimes(const fs::path& work, const std::string& name) {
    std::vector<double> out;
    // Lines without a name, such as the one that opens a run, count as "" and are passed over.
    // Neither the extension nor the kind is compared, so a test should ask for names that only one
    // of its scripted extensions uses.
    for (const auto& line : jsonLines(work / "data" / "extensions.jsonl"))
      if (line.value("name", "") == name) out.push_back(line["t"].get<double>());
    return out;
  }
};

// Follows three interstitials through one run: the launch ad, the ad of the 30th tap, and a
// request made once 20000 ms have passed since that tap's ad. The replay checks what is on the
// stage, and the logs afterwards check the counts and the spacing.
TEST_F(AdsProgram, LaunchAdTapPacingAndSpacingInAHeadlessRun) {
  writeFile("config/game_en.xml",
            "<settings><ads value=\"ADMOB|CHARTBOOST|REVIVE\" start=\"CHARTBOOST|ADMOB\" "
            "click=\"CHARTBOOST|ADMOB\"/></settings>");
  const fs::path work = root / "work";
  fs::create_directories(work);

  // The game's own record, asking for a launch ad.
  auto source = nlohmann::ordered_json::parse(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/config/record.json"));
  source["launchAd"] = true;
  ASSERT_TRUE(source["admobIds"].is_array() && source["chartboostIds"].is_array());
  const auto appId =
      mossgate::configrec::descriptorAppId(mossgate::testing::readText(fs::path(MOSSGATE_SOURCE_DIR) / "assets/application.xml"));
  // Its icon file lies beside the game's record.
  const auto values = mossgate::configrec::recordValues(source, fs::path(MOSSGATE_SOURCE_DIR) / "assets/config");
  const auto record = mossgate::configrec::writeRecord(values, appId);
  std::ofstream(work / "record.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  // The two networks fill at different times, 800 and 1200 ms. The test prints which one shows but
  // does not require either.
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
      "# The 30th tap on the game (beside the banner at the top left) asks for an ad.\n";
  // Stops one tap short, so that the replay can check that 29 taps bring nothing before the 30th
  // brings the ad.
  for (int i = 0; i < 29; ++i) replay += "tap 20 240\n";
  // The two waits add up to the spacing: after 7000 ms the request is refused, and after 7000 +
  // 13000 = 20000 ms it shows. Shortening either wait would make the last request come too early.
  replay +=
      "expect stage.adOverlay undefined\n"
      "tap 20 240\n"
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
  ASSERT_EQ(WEXITSTATUS(status), 0) << mossgate::testing::readText(out) << mossgate::testing::readText(err);
  EXPECT_NE(mossgate::testing::readText(out).find("stage.adOverlay.network = "), std::string::npos);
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
    // The log also holds a start line and events, which are not requests made by the adapters.
    if (line["kind"] != "call") continue;
    const std::string name = line["name"];
    // The networks name the same step differently: AdMob loads and shows a pending interstitial,
    // Chartboost caches and shows one. Counting both names keeps the totals independent of which
    // network served an ad.
    if (name == "loadInterstitial" || name == "cacheInterstitial") ++loads;
    if (name == "showPendingInterstitial" || name == "showInterstitial") {
      ++shows;
      showTimes.push_back(line["t"].get<double>());
    }
  }
  // Only a lower bound, since reloads are not what this run pins down; the shows below are counted
  // exactly, which also makes the three indexes valid.
  EXPECT_GE(loads, 4);
  ASSERT_EQ(shows, 3) << "the launch ad, the 30th tap's ad and the request 20000 ms after it";
  EXPECT_LT(showTimes[0], 40000);
  EXPECT_GE(showTimes[2] - showTimes[1], 20000);
}

// Plays one video from request to callback, once for each spelling of the ready status. The sound
// is checked before, during and after it, and the callback must not be called until the video is
// over.
TEST_F(AdsProgram, AnAdColonyVideoAskedForThroughTheCommandsMutesTheGameAndCallsBack) {
  writeFile("config/game_en.xml",
            "<settings><ads value=\"ADMOB|CHARTBOOST|REVIVE\" "
            "embed=\"CHARTBOOST_V|ADCOLONY|VUNGLE\"/></settings>");
  // A zone with a video to play says so as "active" or as "3".
  for (const std::string status : {"active", "3"}) {
    const fs::path work = root / ("work-" + status);
    fs::create_directories(work);
    // The game's own record: it holds an AdColony app id and zone.
    writeRecord(work, [](auto& source) {
      // Changes nothing in the record; it only makes sure that there is an app id and at least one
      // zone, without which no video could be asked for.
      ASSERT_TRUE(source["adColonyIds"].is_array() && source["adColonyIds"].size() >= 2);
    });
    // The raw string is cut in two around the status, so the second run's script ends in
    // "readyStatus": "3"}}.
    std::ofstream(work / "extensions.json")
        << R"({"adcolony": {"mode": "scripted", "fillMs": 500, "videoMs": 8000, "readyStatus": ")" << status
        << R"("}})";

    // The waits add up to 1000 + 11000 = 12000 ms, past AdColony's start at 10000 ms and its 500
    // ms fill. At 4000 ms the 8000 ms video is half played, so the mute can be seen, and the 10000
    // ms limit leaves room for the other half. The `$callback` object stands for a function whose
    // calls the replay counts as `callbacks.videoDone.calls`.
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
    std::ofstream(work / "ads.replay") << replay;

    ASSERT_EQ(run(work), "") << status;
    const std::string out = mossgate::testing::readText(work / "out.txt");
    // The replay prints a command's result as "NAME = value". The line break is part of the
    // search, so the value has to match to its end.
    EXPECT_NE(out.find("PLUMWICK_VIDEO_AD_IS_SET = true\n"), std::string::npos) << status << ": " << out;
    EXPECT_NE(out.find("PLUMWICK_VIDEO_AD_IS_READY = true\n"), std::string::npos) << status << ": " << out;
    EXPECT_TRUE(fs::exists(work / "video.png")) << status;

    // The extension's side: the zone's status as the network said it, one
    // video shown, started and played out.
    const auto lines = jsonLines(work / "data" / "extensions.jsonl");
    // Guards the access to the first line below, as an absent log reads as an empty list.
    ASSERT_FALSE(lines.empty()) << status;
    EXPECT_EQ(lines[0]["kind"], "start") << status << ": the run's part of the log says so first";
    std::vector<std::string> seen;
    std::string zoneStatus;
    for (const auto& line : lines) {
      const std::string name = line.value("name", "");
      // The zone answers "loading" until its ad has filled, so those answers are skipped and the
      // last real status is kept.
      if (name == "statusForZone" && line["result"] != "loading") zoneStatus = line["result"];
      // An event carries its details in its name, so the end of a video is matched by its
      // beginning only.
      if (name == "showVideoAd" || name == "AdStarted" || name.rfind("AdFinished", 0) == 0) seen.push_back(name);
    }
    EXPECT_EQ(zoneStatus, status);
    ASSERT_EQ(seen.size(), 3u) << status;
    EXPECT_EQ(seen[0], "showVideoAd");
    EXPECT_EQ(seen[1], "AdStarted");
    // Sixteen characters are exactly "AdFinished|true|"; what follows is left open.
    EXPECT_EQ(seen[2].substr(0, 16), "AdFinished|true|");
    int shows = 0;
    for (const auto& hit : jsonLines(work / "data" / "analytics.jsonl"))
      if (hit["screen"].get<std::string>().rfind("/Game_ShowAd/adType=ADCOLONY", 0) == 0) ++shows;
    EXPECT_EQ(shows, 2) << status << ": to both trackers";
  }
}

// Covers a reload that falls due while the ads are off. AdMob would load again 5000 ms after the
// close, but a video begun about 500 ms after it runs for 8000 ms, so the moment passes about 4500
// ms into the video. The load has to be made up for when the video ends, or the later request
// would find no interstitial.
TEST_F(AdsProgram, TheInterstitialComesBackAfterAVideoThatPlayedThroughItsReload) {
  writeFile("config/game_en.xml", "<settings><ads value=\"ADMOB|REVIVE\" embed=\"ADCOLONY\"/></settings>");
  const fs::path work = root / "work";
  fs::create_directories(work);
  writeRecord(work, [](auto&) {});
  std::ofstream(work / "extensions.json") << R"({"admob": {"mode": "scripted", "fillMs": 800},
      "adcolony": {"mode": "scripted", "fillMs": 500, "videoMs": 8000}})";
  // The video is asked for soon after an interstitial and still shows, so the 20000 ms spacing
  // does not hold back videos. It does count from them: 8000 ms of video and 13000 ms of waiting
  // make 21000 ms, enough for the last request.
  std::ofstream(work / "ads.replay")
      << "# Both networks have an ad once AdColony has started, 10000 ms after the application.\n"
         "wait 12000\n"
         "command PLUMWICK_SHOW_INTERSTITIAL_AD\n"
         "expect stage.adOverlay.network AdMob\n"
         "click stage.adOverlay.closeBtn\n"
         "expect stage.adOverlay undefined\n"
         "# AdMob asks for its next ad 5000 ms after the close; a video starts before\n"
         "# that and plays past it, with the ads switched off.\n"
         "wait 500\n"
         "command PLUMWICK_SHOW_VIDEO_AD\n"
         "wait 100\n"
         "expect stage.adOverlay.network AdColony\n"
         "until stage.adOverlay undefined 10000\n"
         "# 20000 ms after the video started, an interstitial request shows AdMob again.\n"
         "wait 13000\n"
         "command PLUMWICK_SHOW_INTERSTITIAL_AD\n"
         "expect stage.adOverlay.network AdMob\n"
         "expect stage.adOverlay.kind interstitial\n"
         "wait 100\n"
         "shot "
      << (work / "after-video.png").string() << " screen\n";
  ASSERT_EQ(run(work), "");
  EXPECT_TRUE(fs::exists(work / "after-video.png"));

  // The load missed while the video played is made when it ends, not before.
  const auto loads = logTimes(work, "loadInterstitial");
  const auto started = logTimes(work, "AdStarted");
  const auto shows = logTimes(work, "showPendingInterstitial");
  // `logTimes` compares whole names and so cannot find this event, whose name carries its details.
  std::vector<double> ended;
  for (const auto& line : jsonLines(work / "data" / "extensions.jsonl"))
    if (line.value("name", "").rfind("AdFinished", 0) == 0) ended.push_back(line["t"].get<double>());
  // These sizes have to hold before the elements are compared below.
  ASSERT_EQ(started.size(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  ASSERT_EQ(shows.size(), 2u);
  ASSERT_EQ(loads.size(), 2u) << "the first ad, then the one after the video";
  EXPECT_LT(loads[0], shows[0]);
  // Together with the next check this gives the load a window of 1000 ms after the video. A load
  // made on the old schedule would come before it, and one that waited another 5000 ms would come
  // after it.
  EXPECT_GE(loads[1], ended[0]);
  EXPECT_LT(loads[1], ended[0] + 1000) << "asked for as soon as the ads are on again";
  // Checks the premise: a shorter video would end before the reload was due, and the test would
  // prove nothing.
  EXPECT_GT(ended[0] - started[0], 5000) << "the video played past the reload";
}

// Hides the banner between a refresh and the arrival of its ad, then shows it again. The numbers
// in `stage.adBanner.detail` tell which ad is up: the second arrives while hidden and is never
// seen, so the replay goes from 1 to 3.
TEST_F(AdsProgram, TheBannerHiddenWhileItsRefreshIsOnTheWayIsPlacedAgain) {
  writeFile("config/game_en.xml", "<settings><ads value=\"ADMOB\"/></settings>");
  const fs::path work = root / "work";
  fs::create_directories(work);
  writeRecord(work, [](auto&) {});
  std::ofstream(work / "extensions.json") << R"({"admob": {"mode": "scripted", "fillMs": 2000}})";
  // Counted from the placing, the first ad comes at 2000 ms and the hiding at 2000 + 28500 = 30500
  // ms, between the refresh at 30000 and its ad at 32000. The next wait runs to 33500 ms, past
  // that arrival. Once the banner is placed again, the third ad needs 2000 ms of the 5000 allowed,
  // and the fourth comes about 30000 ms later, within 40000. A change to `fillMs` moves all of
  // these.
  std::ofstream(work / "ads.replay")
      << "# The banner is placed at the top left; its first ad comes 2000 ms later.\n"
         "until stage.adBanner.detail ad 1 30000\n"
         "# It is refreshed 30000 ms after it was placed; the game hides it while\n"
         "# the new ad is on its way, and the ad that comes while hidden destroys it.\n"
         "wait 28500\n"
         "command PLUMWICK_SET_BANNER_AD_VISIBLE {\"visible\": false}\n"
         "expect stage.adBanner undefined\n"
         "wait 3000\n"
         "# Shown again, it is placed again and its ad comes.\n"
         "command PLUMWICK_SET_BANNER_AD_VISIBLE {\"visible\": true}\n"
         "until stage.adBanner.detail ad 3 5000\n"
         "shot "
      << (work / "banner-again.png").string()
      << " screen\n"
         "# And it goes on being refreshed.\n"
         "until stage.adBanner.detail ad 4 40000\n";
  ASSERT_EQ(run(work), "");
  EXPECT_TRUE(fs::exists(work / "banner-again.png"));
  EXPECT_EQ(logTimes(work, "destroyAd").size(), 1u);
  // The run goes through four ads with two calls, so a refresh does not place the banner again.
  EXPECT_EQ(logTimes(work, "showAd").size(), 2u) << "placed at the start and again when shown";
}

// Repeats one run eight times and compares the ids that AdMob was started with. With a factor of
// 50, eight free draws would agree only once in 128 times (2 / 2^8), so a draw that is not fixed
// is very likely to be noticed.
TEST_F(AdsProgram, AReplayDrawsTheSameAdMobIdsInEveryRun) {
  // Half the runs would take the remote ids, half the record's: a replay
  // plays one and the same of them every time.
  writeFile("config/game_en.xml",
            "<settings><ads value=\"ADMOB\"/><admob banner=\"remote/2\" interstitial=\"remote/1\" "
            "factor=\"50\"/></settings>");
  std::set<std::string> drawn;
  for (int i = 0; i < 8; ++i) {
    const fs::path work = root / ("work-" + std::to_string(i));
    fs::create_directories(work);
    writeRecord(work, [](auto&) {});
    std::ofstream(work / "extensions.json") << R"({"admob": {"mode": "scripted", "fillMs": 800}})";
    // The remote configuration is in by the time the ads start.
    std::ofstream(work / "ads.replay") << "until stage.adBanner.network AdMob 30000\n";
    ASSERT_EQ(run(work), "") << "run " << i;
    // The arguments are kept as text in a set, so equal draws fall together. A size of 1 also
    // rules out that AdMob was never started, which would leave the set empty.
    for (const auto& line : jsonLines(work / "data" / "extensions.jsonl"))
      if (line.value("ext", "") == "admob" && line.value("name", "") == "init") drawn.insert(line["args"].dump());
  }
  EXPECT_EQ(drawn.size(), 1u) << ::testing::PrintToString(drawn);
}

// Runs the same pages with the ad start date passed, ahead, and passing during the run, and
// expects the banner, exit ad, house ad and network calls to be either all there or all absent.
// The decision belongs to the start of the run, so a date that passes before the configuration
// arrives still means no ads.
TEST_F(AdsProgram, NoExitAdOrOtherAdBeforeTheAdStartDate) {
  // The pages example (house ad, exit ad, page list), its addresses moved to this server's port.
  serveExample("tests/fixtures/pages");
  // Each run starts at this date (--date): what it decides does not depend
  // on how long the program takes to start.
  const std::string runStart = "2030-01-01T00:00:00Z";
  // The same moment as `runStart` in milliseconds since 1970, to compare with the times in the
  // analytics. The two have to be changed together, along with the date 5 s later that is used for
  // a null `startDate`.
  const double runStartMs = 1893456000000.0;
  // In the last two cases the date passes at 5000 ms and the configuration comes no earlier than
  // 8000 ms. The 6 s delay in the last one is longer than those 5 s, so it would turn the outcome
  // if the run took its date from the real clock instead of `--date`.
  struct Case {
    const char* what;
    const char* startDate;  // null: 5 s after the run starts
    double configDelayMs;   // how late the remote configuration comes
    bool ads;
    int startDelayS;        // the program starts this much later (a busy machine)
  } cases[] = {
      {"passed", "2024-01-01T00:00:00Z", 0, true, 0},
      {"ahead", "2099-01-01T00:00:00Z", 0, false, 0},
      // It passes while the run waits for its configuration: the run has decided already.
      {"passing", nullptr, 8000, false, 0},
      {"passing, the program 6 s slow to start", nullptr, 8000, false, 6},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path work = root / ("work-" + std::to_string(n++));
    fs::create_directories(work);
    // Set for each case, also when it is 0, because one server serves them all and a case must not
    // inherit the delay of another.
    server->delay("/config/game_en.xml", c.configDelayMs);
    const std::string iso = c.startDate ? c.startDate : "2030-01-01T00:00:05Z";
    // The double braces make an object with the single key "date", not an array.
    writeRecord(work, [&](auto& source) { source["adStartDate"] = {{"date", iso}}; });
    std::ofstream(work / "extensions.json") << R"({"admob": {"mode": "scripted", "fillMs": 800}})";
    const std::string base = server->url("/pages/");
    // The 30000 ms cover the 8000 ms delay and the exit ad's 15000 ms, so a missing ad was really
    // withheld and not merely late. The back key then tells the cases apart: with ads it opens the
    // exit page and no notice, without them it shows the notice and no page.
    std::ofstream(work / "ads.replay")
        << "# Time for the exit ad's descriptor and its page, loaded 15000 ms later.\n"
           "wait 30000\n"
        << (c.ads ? "expect stage.adBanner.network AdMob\n"
                    "key BACK\n"
                    "expect stage.webView.location " + base + "exit.html\n"
                    "expect stage.notificationLabel undefined\n"
                  : "expect stage.adBanner undefined\n"
                    "key BACK\n"
                    "expect stage.webView undefined\n"
                    "expect stage.notificationLabel.value Press Again To Exit Game\n")
        << "shot " << (work / "back.png").string() << " screen\n";
    ASSERT_EQ(run(work, "/config/game_en.xml", "--date " + runStart, c.startDelayS), "") << c.what;
    EXPECT_TRUE(fs::exists(work / "back.png")) << c.what;
    int exitAd = 0, houseAd = 0;
    double configured = 0;
    for (const auto& hit : jsonLines(work / "data" / "analytics.jsonl")) {
      const std::string screen = hit["screen"];
      if (screen.rfind("/ExitAd_", 0) == 0) ++exitAd;
      if (screen.rfind("/ReviveAd_", 0) == 0) ++houseAd;
      // This hit serves as the time at which the configuration was in.
      if (screen.rfind("/html5_init/", 0) == 0) configured = hit["time"].get<double>();
    }
    if (!c.startDate) {
      // Checks the premise of the passing cases: had the configuration come before the date
      // passed, they would be no different from the one ahead.
      EXPECT_GT(configured, runStartMs + 5000) << c.what << ": the configuration came after the start date passed";
    }
    EXPECT_EQ(exitAd > 0, c.ads) << c.what;
    EXPECT_EQ(houseAd > 0, c.ads) << c.what;
    int adCalls = 0;
    for (const auto& line : jsonLines(work / "data" / "extensions.jsonl"))
      for (const char* ext : {"admob", "chartboost", "adcolony"})
        if (line.value("ext", "") == ext) ++adCalls;
    EXPECT_EQ(adCalls > 0, c.ads) << c.what << ": no network is asked for anything";
  }
}

}  // namespace
