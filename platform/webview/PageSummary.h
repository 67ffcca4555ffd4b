#pragma once
// What the headless web view shows of an HTML page: its title, its text in
// lines, and its links, read leniently from the markup (scripts, styles and
// comments skipped, the common character entities decoded). Nothing is run.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace flash::media {

struct PageSummary {
  struct Link {
    std::string text;  // the link's text ("" for an image link and the like)
    std::string href;  // as written on the page, entities decoded
  };

  // Limits that keep a large or hostile page small.
  static constexpr size_t kMaxLinks = 32;
  static constexpr size_t kMaxLines = 64;
  static constexpr size_t kMaxLineBytes = 400;

  std::string title;
  std::vector<std::string> lines;  // text between block elements (links apart), whitespace folded
  std::vector<Link> links;

  static PageSummary parse(std::string_view html);
};

}  // namespace flash::media
