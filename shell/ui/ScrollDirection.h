#pragma once
// The axis a ScrollPanel scrolls along.

namespace quillhaven::core {

struct ScrollDirection {
  static constexpr const char* HORIZONTAL = "h";
  static constexpr const char* VERTICAL = "v";
};

}  // namespace quillhaven::core
