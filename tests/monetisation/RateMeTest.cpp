// The rate-me prompt: launches counted per version, the prompt on exactly
// the 2nd, 5th and 10th launch until the player agrees, its answers, its
// texts in both languages and its analytics.

#include <gtest/gtest.h>

#include "shell/GameIO.h"
#include "tests/monetisation/ServicesFixture.h"
#include "tests/support/SharedConstants.h"

namespace mossgate::testing {
namespace {

using quillhaven::core::GameIO;
using quillhaven::core::GameRateMe;

// Plays app launches in one process and checks when the rating prompt comes up, what it says and
// what its answers leave behind. Each launch throws the services away and installs them afresh,
// while the values kept through GameIO stay, so counts and answers carry over as they would on a
// device. The tests move the date by changing `today` and tell versions apart by the version
// suffix of the stored keys.
class RateMeTest : public ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    config().rateMeEnabled = true;
    // Reads `today` at every call, so `++today` in a test moves the date for the next check
    // without a new launch.
    quillhaven::core::GameManager::clock = [this] { return today * kDay + 3600000; };
  }
  // One launch: the device services start and run the check. Whether the
  // prompt shows; `answer` ("yesBtn", "noBtn" or "") presses its button.
  bool launch(const char* answer = native::NativeDialog::NO_NAME) {
    quillhaven::core::resetServices();
    native::NativeExtensions::reset();
    scripted("device");
    quillhaven::core::installServices();
    startDevice();
    // Taken before the press, because pressing a button closes the dialog.
    const bool shown = static_cast<bool>(dialog());
    if (shown && *answer) press(answer);
    return shown;
  }
  // The keys are a prefix followed by the version, so each version has its own count, decline day
  // and done mark.
  static Value stored(const char* prefix, const std::string& version = "1.0") {
    return GameIO::load(prefix + version, true);
  }
  double today = 20000;
};

// All 14 launches fall on day 20000 and the prompt on launch 2 is refused, so launches 5 and 10
// show that these exact numbers win over the rule against asking again on the day of a refusal.
TEST_F(RateMeTest, ThePromptShowsOnTheSecondFifthAndTenthLaunchEvenWhenRefusedTheSameDay) {
  std::vector<int> asked;
  for (int n = 1; n <= 14; ++n)
    if (launch()) asked.push_back(n);
  EXPECT_EQ(asked, (std::vector<int>{2, 5, 10}));
  EXPECT_EQ(stored(GameRateMe::RUN_TIMES_KEY).toInt(), 14);
  EXPECT_EQ(stored(GameRateMe::DECLINE_DAY_KEY).toInt(), 20000);
  EXPECT_TRUE(stored(GameRateMe::DONE_KEY).isNull());
}

TEST_F(RateMeTest, RateNowOpensTheStorePageAndEndsTheAskingForThatVersionOnly) {
  EXPECT_FALSE(launch());
  EXPECT_TRUE(launch(native::NativeDialog::YES_NAME));
  EXPECT_TRUE(stored(GameRateMe::DONE_KEY).strictEquals(Value(true)));
  ASSERT_EQ(flash::net::navigatedURLs().size(), 1u);
  EXPECT_NE(flash::net::navigatedURLs()[0].find("1000000001"), std::string::npos);
  for (int n = 3; n <= 12; ++n) EXPECT_FALSE(launch()) << "launch " << n;
  // Launches 3 to 12 leave the count at 2, so the 5th and 10th are never reached.
  EXPECT_EQ(stored(GameRateMe::RUN_TIMES_KEY).toInt(), 2) << "a rated version counts no further";

  quillhaven::core::GameInfo::versionNumber = Value("1.1");
  EXPECT_FALSE(launch());
  EXPECT_TRUE(launch()) << "a new version asks on its own 2nd launch";
  EXPECT_EQ(stored(GameRateMe::RUN_TIMES_KEY, "1.1").toInt(), 2);
}

// Launch 1 is on day 20000, launch 2 is refused on day 20001, and launches 3 to 5 are on day
// 20002, where the 5th is accepted: two prompts, with the results false and then true.
TEST_F(RateMeTest, NotYetRemembersTheDayAndTheAnswersGoToTheAnalytics) {
  launch();
  ++today;
  ASSERT_TRUE(launch(native::NativeDialog::NO_NAME));
  EXPECT_EQ(stored(GameRateMe::DECLINE_DAY_KEY).toInt(), 20001);
  EXPECT_TRUE(flash::net::navigatedURLs().empty());
  ++today;
  launch();
  launch();
  ASSERT_TRUE(launch(native::NativeDialog::YES_NAME));
  EXPECT_EQ(labels("Game_ShowRateMe"), (std::vector<std::string>(2, "gameId=test.game&platfromID=1000000001&publisher=pub")));
  EXPECT_EQ(labels("Game_RateMeResult"),
            (std::vector<std::string>{"gameId=test.game&publisher=pub&result=false",
                                      "gameId=test.game&publisher=pub&result=true"}));
}

TEST_F(RateMeTest, TheTextsFollowTheSystemLanguage) {
  struct Case {
    bool chinese;
    std::string title, message, rate, later;
  } cases[] = {
      {false, "Love This Game?", "Please rate me on the App Store", "Rate Now", "Not Yet"},
      {true, "喜欢这个游戏？", "那麻烦帮我们评分下吧，亲~~", "去评分", "下次再说"},
  };
  for (const auto& c : cases) {
    quillhaven::core::GameInfo::isChineseLanguage = c.chinese;
    // A version of its own for each language starts the count at zero, so the second launch below
    // asks in both rounds.
    quillhaven::core::GameInfo::versionNumber = Value(c.chinese ? "zh" : "en");
    launch();
    // The empty answer leaves the dialog open for its texts to be read.
    ASSERT_TRUE(launch(""));
    auto d = dialog();
    EXPECT_EQ(d->title(), c.title);
    EXPECT_EQ(d->message(), c.message);
    EXPECT_EQ(d->yesLabel(), c.rate);
    EXPECT_EQ(d->noLabel(), c.later);
    press(native::NativeDialog::YES_NAME);
    EXPECT_TRUE(stored(GameRateMe::DONE_KEY, c.chinese ? "zh" : "en").strictEquals(Value(true)))
        << "the rate label in this language is the agreeing one";
  }
}

// Launch 2 has already stored the done mark, which a forced check passes over; neither the launch
// count of 2 nor checkCount moves.
TEST_F(RateMeTest, AForcedCheckAsksEvenWhenRatedAndCountsNothing) {
  launch();
  launch(native::NativeDialog::YES_NAME);
  auto* rateMe = GameRateMe::instance();
  ASSERT_TRUE(rateMe);
  EXPECT_TRUE(rateMe->checkRateMe(true));
  EXPECT_TRUE(dialog());
  EXPECT_EQ(stored(GameRateMe::RUN_TIMES_KEY).toInt(), 2);
  EXPECT_EQ(rateMe->checkCount, 0);
}

TEST_F(RateMeTest, WithinOneProcessRepeatedChecksAlsoAskOnTheThirdThatGotPastTheDayRule) {
  launch();
  launch();  // 2nd: asked and refused today
  auto* rateMe = GameRateMe::instance();
  EXPECT_FALSE(rateMe->checkRateMe());  // 3: refused today
  ++today;
  EXPECT_FALSE(rateMe->checkRateMe());  // 4: checkCount 1
  EXPECT_TRUE(rateMe->checkRateMe());   // 5: the 5th launch
  // The refusal stores the new day, which is why the date has to move on again before the 6th
  // check can get past the day rule.
  press(native::NativeDialog::NO_NAME);
  ++today;
  EXPECT_FALSE(rateMe->checkRateMe());  // 6: checkCount 2
  EXPECT_TRUE(rateMe->checkRateMe());   // 7: checkCount 3
  // Checks 4, 6 and 7 raised checkCount; the 3rd stopped at the day rule and the 5th asked because
  // of its launch number.
  EXPECT_EQ(rateMe->checkCount, 3);
}

TEST_F(RateMeTest, SwitchedOffOrWithoutTheDeviceServicesNothingIsCounted) {
  config().rateMeEnabled = false;
  launch();
  launch();
  EXPECT_TRUE(stored(GameRateMe::RUN_TIMES_KEY).isNull());
  // Switched on again, so that the missing count below is owed to the absent device extension and
  // not to the setting.
  config().rateMeEnabled = true;
  quillhaven::core::resetServices();
  native::NativeExtensions::reset();
  native::NativeExtensions::setMode("device", Mode::Absent);
  startDevice();
  EXPECT_FALSE(GameRateMe::instance());
  EXPECT_TRUE(stored(GameRateMe::RUN_TIMES_KEY).isNull());
}

}  // namespace
}  // namespace mossgate::testing
