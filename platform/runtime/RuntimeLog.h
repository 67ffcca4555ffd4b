#pragma once
// The runtime's log: what the runtime and the system report about
// themselves (uncaught errors, files that cannot be written, refused links,
// sounds that stay silent ...). Every line goes to stderr at once, as it is
// written; the log also keeps the latest lines, numbered, for a reader on
// the screen (the debug text panel). Any thread may write.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flash::runtime {

class RuntimeLog {
 public:
  enum class Level { Info = 0, Warning = 1, Error = 2 };
  struct Line {
    uint64_t number;  // 1, 2, 3 … in the order written
    Level level;
    std::string text;
  };
  // The lines kept for readers.
  static constexpr size_t kKept = 200;

  // `text` is one line without its line break; the user information of
  // addresses in it is masked and its control characters are escaped (forLog).
  static void write(Level level, const std::string& text);
  // The kept lines numbered above `after`, oldest first.
  static std::vector<Line> since(uint64_t after);
  // The number of the last line written (0 before the first).
  static uint64_t last();
};

}  // namespace flash::runtime
