#pragma once
// Key codes, readable by name ("BACK", "LEFT", "A", "NUMBER_1" …).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flash::ui {

struct Keyboard {
  static constexpr unsigned BACKSPACE = 8, TAB = 9, ENTER = 13, SHIFT = 16, CONTROL = 17, ALTERNATE = 18,
                            CAPS_LOCK = 20, ESCAPE = 27, SPACE = 32, PAGE_UP = 33, PAGE_DOWN = 34, END = 35,
                            HOME = 36, LEFT = 37, UP = 38, RIGHT = 39, DOWN = 40, INSERT = 45, DELETE = 46;
  static constexpr unsigned NUMBER_0 = 48, A = 65, NUMPAD_0 = 96, F1 = 112;
  // Mobile keys as the mobile runtime reports them.
  static constexpr unsigned BACK = 0x01000016, MENU = 0x01000012, SEARCH = 0x0100001F;

  // The code of a constant's name, or nothing for an unknown name.
  static std::optional<unsigned> codeOf(std::string_view name);
  // The name of a code ("SPACE" for 32), or nothing for a code without one.
  static std::optional<std::string> nameOf(unsigned code);
  static std::vector<std::string> names();
};

}  // namespace flash::ui
