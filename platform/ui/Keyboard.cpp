/*
 * Maps key names to numeric codes and back through one sorted table, built on first use and
 * unchanged afterwards. Looking up a name searches the map by key, looking up a code scans it, and
 * both return an empty optional when nothing matches.
 */
#include "platform/ui/Keyboard.h"

#include <map>

namespace flash::ui {

namespace {
// The transparent comparator std::less<> lets find() take a string_view without building a
// std::string first.
const std::map<std::string, unsigned, std::less<>>& table() {
  static const std::map<std::string, unsigned, std::less<>> t = [] {
    std::map<std::string, unsigned, std::less<>> m = {
        {"BACKSPACE", Keyboard::BACKSPACE}, {"TAB", Keyboard::TAB},         {"ENTER", Keyboard::ENTER},
        {"SHIFT", Keyboard::SHIFT},         {"CONTROL", Keyboard::CONTROL}, {"ALTERNATE", Keyboard::ALTERNATE},
        {"CAPS_LOCK", Keyboard::CAPS_LOCK}, {"ESCAPE", Keyboard::ESCAPE},   {"SPACE", Keyboard::SPACE},
        {"PAGE_UP", Keyboard::PAGE_UP},     {"PAGE_DOWN", Keyboard::PAGE_DOWN}, {"END", Keyboard::END},
        {"HOME", Keyboard::HOME},           {"LEFT", Keyboard::LEFT},       {"UP", Keyboard::UP},
        {"RIGHT", Keyboard::RIGHT},         {"DOWN", Keyboard::DOWN},       {"INSERT", Keyboard::INSERT},
        {"DELETE", Keyboard::DELETE},       {"BACK", Keyboard::BACK},       {"MENU", Keyboard::MENU},
        {"SEARCH", Keyboard::SEARCH},
    };
    for (unsigned i = 0; i < 26; ++i) m[std::string(1, char('A' + i))] = Keyboard::A + i;
    for (unsigned i = 0; i < 10; ++i) {
      m["NUMBER_" + std::to_string(i)] = Keyboard::NUMBER_0 + i;
      m["NUMPAD_" + std::to_string(i)] = Keyboard::NUMPAD_0 + i;
    }
    // Names count from 1 but offsets from 0: i = 0 gives F1 = 112, i = 14 gives F15 = 126.
    for (unsigned i = 0; i < 15; ++i) m["F" + std::to_string(i + 1)] = Keyboard::F1 + i;
    return m;
  }();
  return t;
}
}  // namespace

std::optional<unsigned> Keyboard::codeOf(std::string_view name) {
  auto it = table().find(name);
  if (it == table().end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> Keyboard::nameOf(unsigned code) {
  // No two entries share a code, so the first match is the only one.
  for (auto& [name, value] : table())
    if (value == code) return name;
  return std::nullopt;
}

std::vector<std::string> Keyboard::names() {
  std::vector<std::string> out;
  // Map order is byte order, so "F10" comes before "F2".
  for (auto& [k, v] : table()) out.push_back(k);
  return out;
}

}  // namespace flash::ui
