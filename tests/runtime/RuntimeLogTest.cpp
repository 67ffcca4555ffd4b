#include "platform/runtime/RuntimeLog.h"
#include "platform/runtime/LogMask.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using flash::runtime::RuntimeLog;

namespace {

TEST(RuntimeLog, WritesToStderrAndKeepsTheLatestLinesNumbered) {
  const uint64_t before = RuntimeLog::last();
  testing::internal::CaptureStderr();
  RuntimeLog::write(RuntimeLog::Level::Info, "one");
  RuntimeLog::write(RuntimeLog::Level::Error, "two <b>&");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "one\ntwo <b>&\n");
  auto lines = RuntimeLog::since(before);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].number, before + 1);
  EXPECT_EQ(lines[0].level, RuntimeLog::Level::Info);
  EXPECT_EQ(lines[1].text, "two <b>&");
  EXPECT_EQ(lines[1].level, RuntimeLog::Level::Error);
  EXPECT_TRUE(RuntimeLog::since(RuntimeLog::last()).empty());

  // Writers on other threads; only the latest kKept lines stay, in order.
  testing::internal::CaptureStderr();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 100; ++i) RuntimeLog::write(RuntimeLog::Level::Warning, std::to_string(t));
    });
  for (auto& w : writers) w.join();
  testing::internal::GetCapturedStderr();
  auto kept = RuntimeLog::since(0);
  ASSERT_EQ(kept.size(), RuntimeLog::kKept);
  EXPECT_EQ(kept.back().number, RuntimeLog::last());
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_EQ(kept[i].number, kept[i - 1].number + 1);
}

}  // namespace

namespace {

TEST(LogMask, TheUserInformationOfEveryAddressIsMaskedAndNothingElse) {
  struct Case {
    const char* text;
    const char* logged;
  } cases[] = {
      {"http://user:password@host/config.json", "http://***@host/config.json"},
      {"https://token@127.0.0.1:8080", "https://***@127.0.0.1:8080"},
      {"link opened: ftp://a:b@h?q=1#f", "link opened: ftp://***@h?q=1#f"},
      // A password may hold an unencoded '@': the host follows the last one.
      {"http://ann:p@ss@host/x", "http://***@host/x"},
      {"http://u:p@h/a then https://v:q@i/b", "http://***@h/a then https://***@i/b"},
      // Inside a JSON line and an analytics label.
      {"{\"args\":[\"http://u:p@h/a\",\"x@y\"]}", "{\"args\":[\"http://***@h/a\",\"x@y\"]}"},
      {"/Game_Config/gameId=g&publisher=p&url=http://u:p@h", "/Game_Config/gameId=g&publisher=p&url=http://***@h"},
      {"custom+scheme.v2://k@h", "custom+scheme.v2://***@h"},
      // No user information: unchanged.
      {"http://host/path?mail=a@b.c", "http://host/path?mail=a@b.c"},
      {"http://host/a@b", "http://host/a@b"},
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"ann@example.com said ://", "ann@example.com said ://"},
      {"://u@h", "://u@h"},
      {"", ""},
      // Masking again changes nothing.
      {"http://***@host/", "http://***@host/"},
  };
  for (const auto& c : cases) EXPECT_EQ(flash::runtime::maskAddressSecrets(c.text), c.logged) << c.text;
}

TEST(LogMask, WhatActsOnATerminalIsWrittenOutAsAnEscape) {
  struct Case {
    std::string text;
    std::string logged;
  } cases[] = {
      {"plain text, \\ and \xC3\xA9 stay", "plain text, \\ and \xC3\xA9 stay"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"one\ntwo\rthree\tfour\x7f", "one\\ntwo\\rthree\\tfour\\x7F"},
      // C1 controls (CSI as one character), separators, bidirectional controls.
      {"\xC2\x9B" "31m \xC2\x85 \xE2\x80\xA8 \xE2\x80\xAE \xE2\x81\xA6", "\\u009B31m \\u0085 \\u2028 \\u202E \\u2066"},
      // Bytes that are not UTF-8, one at a time.
      {"\x9b\xff\xC3 \xE2\x80", "\\x9B\\xFF\\xC3 \\xE2\\x80"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(flash::runtime::escapeControls(c.text), c.logged) << c.logged;
  // The runtime log writes and keeps a line as one line.
  const uint64_t before = RuntimeLog::last();
  testing::internal::CaptureStderr();
  RuntimeLog::write(RuntimeLog::Level::Warning, "fake\nmossgate: line from http://u:p@h/\x1b[0m");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fake\\nmossgate: line from http://***@h/\\x1B[0m\n");
  EXPECT_EQ(RuntimeLog::since(before).at(0).text, "fake\\nmossgate: line from http://***@h/\\x1B[0m");
}

TEST(LogMask, TheRuntimeLogNeverShowsAPassword) {
  const uint64_t before = RuntimeLog::last();
  testing::internal::CaptureStderr();
  RuntimeLog::write(RuntimeLog::Level::Info, "mossgate: link recorded: http://user:secret@host/page");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "mossgate: link recorded: http://***@host/page\n");
  auto lines = RuntimeLog::since(before);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "mossgate: link recorded: http://***@host/page");
}

}  // namespace
