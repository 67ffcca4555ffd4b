#pragma once
// The README as the tests read it: its sections, its fenced code blocks and
// the words of a command line in them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TextFile.h"

namespace mossgate::testing {

inline std::string readmeText() { return readText(std::filesystem::path(MOSSGATE_SOURCE_DIR) / "README.md"); }

// The README section under `heading`, up to the next one.
inline std::string readmeSection(const std::string& heading) {
  const std::string text = readmeText();
  const size_t at = text.find("\n## " + heading + "\n");
  if (at == std::string::npos) return "";
  const size_t end = text.find("\n## ", at + 1);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The fenced code blocks of the README, each with the heading of its section.
struct CodeBlock {
  std::string section;
  std::vector<std::string> lines;
  std::string text() const {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
  }
};
inline std::vector<CodeBlock> readmeBlocks() {
  std::istringstream in(readmeText());
  std::vector<CodeBlock> blocks;
  std::string section;
  bool inBlock = false;
  size_t indent = 0;  // of the block's fence: a block inside a list item is indented
  for (std::string line; std::getline(in, line);) {
    const size_t text = std::min(line.find_first_not_of(' '), line.size());
    if (line.compare(text, 3, "```") == 0) {
      inBlock = !inBlock;
      indent = text;
      if (inBlock) blocks.push_back({section, {}});
    } else if (inBlock) {
      blocks.back().lines.push_back(line.substr(std::min(indent, text)));
    } else if (line.rfind("## ", 0) == 0) {
      section = line.substr(3);
    }
  }
  EXPECT_FALSE(inBlock) << "README.md ends inside a code block";
  return blocks;
}

// The words of a command line, quotes taken off (no escapes in the README).
inline std::vector<std::string> shellWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool any = false;
  char quote = 0;
  for (char c : line) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      any = true;
    } else if (c == '#' && !any && word.empty()) {
      break;  // a comment
    } else if (c == ' ' || c == '\t') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace mossgate::testing
