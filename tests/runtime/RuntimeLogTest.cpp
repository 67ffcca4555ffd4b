#include "platform/runtime/RuntimeLog.h"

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
