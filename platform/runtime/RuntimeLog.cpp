#include "platform/runtime/RuntimeLog.h"

#include <deque>
#include <iostream>
#include <mutex>

#include "platform/runtime/LogMask.h"

namespace flash::runtime {

namespace {
struct State {
  std::mutex mutex;
  std::deque<RuntimeLog::Line> lines;
  uint64_t last = 0;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

void RuntimeLog::write(Level level, const std::string& line) {
  // Addresses in the log never show their user information, and nothing in
  // it acts on the terminal or the panel that shows it.
  std::string text = forLog(line);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::cerr << text << std::endl;
  s.lines.push_back({++s.last, level, std::move(text)});
  if (s.lines.size() > kKept) s.lines.pop_front();
}

std::vector<RuntimeLog::Line> RuntimeLog::since(uint64_t after) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  std::vector<Line> out;
  for (auto& line : s.lines)
    if (line.number > after) out.push_back(line);
  return out;
}

uint64_t RuntimeLog::last() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.last;
}

}  // namespace flash::runtime
