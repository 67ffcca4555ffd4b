// Reading the commands that pages give by navigating, and the page list and
// ad descriptors they come with.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "modules/h5/LocationCommand.h"
#include "modules/h5/PageList.h"
#include "monetisation/ad/AdDescriptor.h"

namespace {

using quillhaven::core::ad::AdDescriptor;
using quillhaven::modules::h5::LocationCommand;
using quillhaven::modules::h5::PageList;

// Checks three parsers on literal text, with no server or player: commands in a page's address,
// the page list, and the ad descriptor. Each parser returns an empty optional for input it
// refuses, so the tables first compare whether there is a result and look at its fields only if
// there is one. In this table `argument` therefore means something only in rows that have a name.
struct CommandCase {
  const char* location;
  std::optional<std::string> name;  // none: an ordinary link
  std::string argument;
};

TEST(LocationCommand, ReadsCommandsWhereverAPageWritesThem) {
  const CommandCase cases[] = {
      {"[cmd_close]", "cmd_close", ""},
      {"http://h.example/p/[cmd_close]", "cmd_close", ""},
      {"http://h.example/p.html?x=1[cmd_close]", "cmd_close", ""},
      {"http://h.example/p.html#[cmd_close]", "cmd_close", ""},
      {"http://h.example/p.html%23%5Bcmd_close%5D", "cmd_close", ""},
      {"%5bcmd_showad%5d", "cmd_showad", ""},
      {"http://h.example/[cmd_tourl]https://store.example/app?id=1", "cmd_tourl", "https://store.example/app?id=1"},
      {"[cmd_tourl]https%3A%2F%2Fstore.example%2F%E6%B8%B8%E6%88%8F", "cmd_tourl", "https://store.example/\xE6\xB8\xB8\xE6\x88\x8F"},
      // A "]" in the argument makes the name run to it: no known command.
      {"[cmd_tourl]https://store.example/a]b", "cmd_tourl]https://store.example/a", "https://store.example/a]b"},
      // The last "[cmd_" of the line counts.
      {"x[cmd_close]y[cmd_exitapp]", "cmd_exitapp", ""},
      {"[cmd_exit_app]", "cmd_exit_app", ""},
      {"[cmd_unknown]", "cmd_unknown", ""},
      {"[cmd_]", "cmd_", ""},
      // Not commands: no closing bracket on the line, or text before the command on an earlier line.
      {"http://h.example/[cmd_close", std::nullopt, ""},
      {"[cmd_close\n]", std::nullopt, ""},
      {"a\nb[cmd_close]", std::nullopt, ""},
      {"http://h.example/next.html", std::nullopt, ""},
      {"[close]", std::nullopt, ""},
      {"", std::nullopt, ""},
      // A malformed escape stays as it is.
      {"%zz[cmd_close]%", "cmd_close", "%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    auto command = LocationCommand::parse(c.location);
    // Fatal on purpose: if only one side had a value, the dereferences below would read an empty
    // optional.
    ASSERT_EQ(command.has_value(), c.name.has_value());
    if (!command) continue;
    EXPECT_EQ(command->name, *c.name);
    EXPECT_EQ(command->argument, c.argument);
  }
}

TEST(PageList, ReadsEntriesWithScriptConversions) {
  // Numbers may come as text and lose their fraction, so "3" reads as 3 and 5000.9 as 5000. Flags
  // go by truthiness: the text "false" is true, while 0 and "" are false. The unknown key "other"
  // does no harm to its entry.
  auto list = PageList::parse(R"({
    "appWall": {"url": "http://p.example/wall.html", "days": "3", "delay": 5000.9, "w": "300", "h": 200,
                "reload": "false", "native": 1, "other": true},
    "moreGames": {"url": "http://p.example/more.html", "days": 0, "reload": 0, "native": ""},
    "noUrl": {"url": "", "w": 10},
    "notAnEntry": "http://p.example/x.html"
  })");
  ASSERT_TRUE(list);
  // Two of the four keys survive: "noUrl" has an empty address and "notAnEntry" is text where an
  // object is needed. Neither spoils the rest of the list.
  ASSERT_EQ(list->entries.size(), 2u);
  const auto& wall = list->entries.at("appWall");
  EXPECT_EQ(wall.url, "http://p.example/wall.html");
  EXPECT_EQ(wall.days, 3);
  EXPECT_EQ(wall.delay, 5000);
  EXPECT_EQ(wall.w, 300);
  EXPECT_EQ(wall.h, 200);
  EXPECT_TRUE(wall.reload) << "a non-empty text is true";
  EXPECT_TRUE(wall.native);
  const auto& more = list->entries.at("moreGames");
  EXPECT_EQ(more.days, 0);
  EXPECT_EQ(more.delay, 0) << "a missing delay loads at once";
  EXPECT_FALSE(more.reload);
  EXPECT_FALSE(more.native);
}

TEST(PageList, AnythingButAnObjectIsAFailedDownload) {
  // "[]", "\"list\"" and "null" are valid JSON, so being readable is not enough: the top level has
  // to be an object.
  for (const char* text : {"", "not json", "[]", "\"list\"", "{\"appWall\": ", "<html></html>", "null"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PageList::parse(text));
  }
  // An empty object is a good list with no entries, which callers can tell apart from a failure.
  EXPECT_TRUE(PageList::parse("{}"));
}

TEST(AdDescriptor, NeedsAllThreeFieldsTruthy) {
  struct Case {
    const char* text;
    bool taken;
    // Compared only for rows that are taken; the zeros in refused rows are filler.
    int w, h;
  };
  // Truthiness is judged on the value as written, before it is turned into a number. The text "0"
  // is non-empty, so it passes and yields a size of 0, while the number 0 is refused. Fractions
  // are cut, so "480.7" gives 480.
  const Case cases[] = {
      {R"({"w": 600, "h": 400, "url": "http://a.example/p.html"})", true, 600, 400},
      {R"({"w": "320", "h": "480.7", "url": "http://a.example/p.html", "x": 1})", true, 320, 480},
      {R"({"w": "0", "h": "0", "url": "http://a.example/p.html"})", true, 0, 0},
      {R"({"w": 0, "h": 400, "url": "http://a.example/p.html"})", false, 0, 0},
      {R"({"w": 600, "url": "http://a.example/p.html"})", false, 0, 0},
      {R"({"w": 600, "h": 400, "url": ""})", false, 0, 0},
      // A list is truthy but reads as no address.
      {R"({"w": "320", "h": "490.%", "url": []})", false, 0, 0},
      {R"({"w": 600, "h": 400, "url": [""]})", false, 0, 0},
      {R"([600, 400])", false, 0, 0},
      {"garbage", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = AdDescriptor::parse(c.text);
    ASSERT_EQ(d.has_value(), c.taken);
    if (!d) continue;
    EXPECT_EQ(d->w, c.w);
    EXPECT_EQ(d->h, c.h);
    // Every accepted row uses this same address, which is why the table has no column for it.
    EXPECT_EQ(d->url, "http://a.example/p.html");
    EXPECT_TRUE(d->data.isObject());
  }
}

}  // namespace
