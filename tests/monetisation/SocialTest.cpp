// Social sharing: unavailable as the game shipped, and every path through a
// scripted composer: posted, cancelled, a service the device lacks, a name
// that is none of the four, before the start, and the share commands.

#include <gtest/gtest.h>

#include "platform/display/BitmapData.h"
#include "tests/monetisation/ServicesFixture.h"

namespace mossgate::testing {
namespace {

using quillhaven::core::GameOpenAPI;
using quillhaven::core::ane::ZARSocial;

// Sharing under test, with one Facebook id in the config. A test that wants a working extension
// calls scripted() before startSharing(), because the extension is initialised, and its result
// reported, during the start.
class SocialTest : public ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    config().facebookIds = Value::array({Value("fb-123")});
  }
  // Sharing made and started: the queue starts it once 5000 ms have passed.
  static std::shared_ptr<ZARSocial> startSharing() {
    auto social = ZARSocial::instance();
    // One queue tick is added to the delay because the queue notices a due start on a tick, and
    // the last millisecond takes the clock past that boundary.
    advance(ZARSocial::START_DELAY_MS + quillhaven::core::ane::ANEImp::QUEUE_TICK_MS + 1);
    return social;
  }
  // The handler writes into heard when the share ends, which can be as late as the closing of the
  // composer, so the vector has to outlive the share.
  static Value shareParams(const std::string& type, std::vector<std::string>& heard) {
    return Value::object({{"type", Value(type)}, {"message", Value("I escaped in 312 s")},
                          {"url", Value("https://example.com/mossgate")}, {"handler", recorder(heard)}});
  }
};

// No scripted() call is made, so the extension keeps the fixture's default. The start still
// reports one init hit, and the handler still gets its answer without any dialog.
TEST_F(SocialTest, AsShippedTheExtensionCannotBeMadeAndEveryShareAnswersFalse) {
  auto social = startSharing();
  EXPECT_FALSE(social->initialized());
  EXPECT_EQ(labels("Social_ShareInit"), std::vector<std::string>{"gameId=test.game&publisher=pub&result=false"});
  std::vector<std::string> heard;
  command(GameOpenAPI::SOCIAL_SHARE, shareParams("twitter", heard));
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
  EXPECT_FALSE(command(GameOpenAPI::SOCIAL_CHECK, Value::object({{"type", Value("twitter")}})).toBoolean());
  EXPECT_FALSE(dialog());
  // A share refused for want of the extension leaves no hit, unlike a missing service, which the
  // next test sees reported as unavailable.
  EXPECT_TRUE(labels("Social_Share").empty());
}

TEST_F(SocialTest, EachPathOfAShareEndsInTheHandlerAndTheAnalytics) {
  // These are the names the extension is asked for: twitter arrives as TWITTER, while weixin, none
  // of the known types, is passed on as written and so is listed in lower case.
  scripted("social", 0, [](Settings& s) { s.services = std::vector<std::string>{"TWITTER", "SINAWEIBO", "weixin"}; });
  startSharing();
  // sms and facebook are known types left out of the services above, so they end at once with
  // result=unavailable and the handler hears false.
  struct Case {
    std::string type;
    const char* press;  // nullptr: no composer opens
    std::string heard, analytics;
  } cases[] = {
      {"twitter", native::NativeDialog::YES_NAME, "true", "result=true&type=TWITTER"},
      {"sinaweibo", native::NativeDialog::NO_NAME, "false", "result=false&type=SINAWEIBO"},
      {"sms", nullptr, "false", "result=unavailable&type=SMS"},
      {"facebook", nullptr, "false", "result=unavailable&type=FACEBOOK"},
      {"weixin", native::NativeDialog::YES_NAME, "true", "result=true&type=weixin"},
      {"TWITTER", native::NativeDialog::YES_NAME, "true", "result=true&type=TWITTER"},
  };
  for (const auto& c : cases) {
    // The hits of earlier cases must go, since the whole list of Social_Share labels is compared
    // below.
    clearHits();
    std::vector<std::string> heard;
    command(GameOpenAPI::SOCIAL_SHARE, shareParams(c.type, heard));
    if (c.press) {
      ASSERT_TRUE(dialog()) << c.type;
      EXPECT_TRUE(heard.empty()) << c.type << ": nothing before the composer closes";
      EXPECT_NE(dialog()->message().find("https://example.com/mossgate"), std::string::npos);
      press(c.press);
    }
    EXPECT_FALSE(dialog()) << c.type;
    EXPECT_EQ(heard, std::vector<std::string>{c.heard}) << c.type;
    EXPECT_EQ(labels("Social_Share"), std::vector<std::string>{"gameId=test.game&publisher=pub&" + c.analytics})
        << c.type;
  }
  EXPECT_EQ(calls("social", "isSocialServiceAvailable").back()["args"], nlohmann::json::parse(R"(["TWITTER"])"));
  EXPECT_TRUE(command(GameOpenAPI::SOCIAL_CHECK, Value::object({{"type", Value("twitter")}})).toBoolean());
  EXPECT_FALSE(command(GameOpenAPI::SOCIAL_CHECK, Value::object({{"type", Value("sms")}})).toBoolean());
  EXPECT_FALSE(command(GameOpenAPI::SOCIAL_CHECK, Value::object()).toBoolean());
}

TEST_F(SocialTest, APictureAndTheStoreLinkGoToTheComposer) {
  scripted("social");
  startSharing();
  std::vector<std::string> heard;
  Value params = Value::object({{"type", Value("facebook")}, {"message", Value("Look")}, {"handler", recorder(heard)},
                                {"image", Value(std::make_shared<flash::display::BitmapData>(64, 32))}});
  command(GameOpenAPI::SOCIAL_SHARE, params);
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->title(), "Share on Facebook");
  // The scripted composer shows text, so the picture is checked by the size written into its
  // message, 64 x 32 here.
  EXPECT_NE(dialog()->message().find("[picture 64 x 32]"), std::string::npos);
  EXPECT_NE(dialog()->message().find("1000000001"), std::string::npos) << "no url: the game's store page";
  press(native::NativeDialog::YES_NAME);
  EXPECT_EQ(heard, std::vector<std::string>{"true"});
}

TEST_F(SocialTest, BeforeTheStartNothingOpensAndNothingIsReported) {
  scripted("social");
  auto social = ZARSocial::instance();
  advance(1000);
  ASSERT_FALSE(social->initialized());
  std::vector<std::string> heard;
  // Called directly instead of through command(), with a type that works later in this test, so
  // the false comes from the missing start.
  social->share("twitter", "early", nullptr, std::nullopt, recorder(heard));
  EXPECT_EQ(heard, std::vector<std::string>{"false"});
  EXPECT_FALSE(social->isAvailable("twitter"));
  EXPECT_FALSE(dialog());
  EXPECT_TRUE(labels("Social_Share").empty());
  // 1000 + 5000 ms have now passed since the instance was made, enough for the delay and the
  // queue's next tick.
  advance(5000);
  EXPECT_TRUE(social->initialized());
  EXPECT_TRUE(social->isAvailable("twitter"));
}

// Only the first id decides: an empty one skips initFacebook even when a second id follows, and
// the start still reports result=true.
TEST_F(SocialTest, FacebookIsSetUpWithTheFirstIdOnlyWhenThereIsOne) {
  struct Case {
    const char* name;
    Value ids;
    size_t initFacebook;
  } cases[] = {
      {"an id", Value::array({Value("fb-123")}), 1},
      {"an empty first id", Value::array({Value(""), Value("fb-2")}), 0},
      {"an empty list", Value::array(), 0},
  };
  for (const auto& c : cases) {
    // The services and the extension's call log outlive a round, so both are reset before the new
    // settings go in. Otherwise startSharing() would get the sharing already started with the
    // previous ids.
    quillhaven::core::resetServices();
    native::NativeExtensions::reset();
    clearHits();
    scripted("social");
    config().facebookIds = c.ids;
    auto social = startSharing();
    EXPECT_TRUE(social->initialized()) << c.name;
    EXPECT_EQ(calls("social", "initFacebook").size(), c.initFacebook) << c.name;
    if (c.initFacebook) {
      EXPECT_EQ(calls("social", "initFacebook")[0]["args"], nlohmann::json::parse(R"(["fb-123", "", false])"));
    }
    EXPECT_EQ(labels("Social_ShareInit"), std::vector<std::string>{"gameId=test.game&publisher=pub&result=true"})
        << c.name;
    std::vector<std::string> heard;
    social->share("sms", "hi", nullptr, std::nullopt, recorder(heard));
    press(native::NativeDialog::YES_NAME);
    EXPECT_EQ(heard, std::vector<std::string>{"true"}) << c.name << ": sharing works all the same";
  }
}

}  // namespace
}  // namespace mossgate::testing
