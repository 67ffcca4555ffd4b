/*
 * Turns a folder of text symbol files into one packed library, and can write such a blob out as
 * C++ source. Lines are split into tokens, read into symbols, checked against each other, then
 * expanded so that a clip lists its placements for each of its frames; the result is encoded as
 * MessagePack and wrapped. Problems go into one shared list and are thrown between stages, so a
 * later stage can rely on what an earlier one checked. Expanding clips and buttons also collects
 * the shapes and texts they use, so those must be written after them.
 */
#include "tools/libpack/LibPack.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "platform/core/Error.h"
#include "platform/geom/Geom.h"
#include "platform/library/LibraryFormat.h"
#include "platform/library/SvgShape.h"

namespace mossgate::libpack {

namespace fs = std::filesystem;
namespace geom = flash::geom;
using json = nlohmann::json;

namespace {

// ---------------------------------------------------------------------------
// Where things were written, and the problems found.

struct Loc {
  std::string file;  // as shown in messages
  // 0 stands for the file as a whole: str() then gives "hud/library.cfg" rather than
  // "hud/library.cfg:4".
  int line = 0;
  std::string str() const { return line > 0 ? file + ":" + std::to_string(line) : file; }
};

// Gathers problems instead of stopping at the first, so one run can report many mistakes. The
// readers and the packer share a single instance by reference.
class Problems {
 public:
  void add(const Loc& at, const std::string& message) { list_.push_back(at.str() + ": " + message); }
  bool any() const { return !list_.empty(); }
  // Joins the list into one PackError, a line for each problem in the order found. The list is not
  // emptied.
  void throwIfAny() const {
    if (list_.empty()) return;
    std::string all;
    for (auto& p : list_) all += p + "\n";
    throw PackError(all);
  }

 private:
  std::vector<std::string> list_;
};

// ---------------------------------------------------------------------------
// Lines and tokens.
//
// Tokens are separated by blanks; double quotes group blanks into a token
// ("DejaVu Sans", text="Hello, world") and take the escapes \" \\ \n \t.
// A token that is just "#" or starts with "# " ends the line as a comment.

struct Line {
  Loc loc;
  // Empty for a blank or comment line. readLines drops those, so the readers may use tokens[0]
  // without a test unless textLine is set.
  std::vector<std::string> tokens;
  std::string rest;  // for "|" text lines: what follows the bar
  bool textLine = false;
};

// Returns false only for an unterminated quote, with the problem recorded. A blank or comment line
// is a success that leaves no tokens.
bool tokenize(const std::string& text, const Loc& loc, Line& out, Problems& problems) {
  out.loc = loc;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // A text line is taken raw, before quotes, escapes and comments are looked at. Only one blank
  // after the bar is dropped, so further indentation belongs to the text.
  if (i < text.size() && text[i] == '|') {
    out.textLine = true;
    out.rest = text.substr(i + 1);
    if (!out.rest.empty() && out.rest[0] == ' ') out.rest.erase(0, 1);
    return true;
  }
  // At the start of a line any '#' makes a comment, even without a blank after it.
  if (i < text.size() && text[i] == '#') return true;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    // Further along, '#' counts as a comment only when it stands alone, so a colour such as
    // #ff8800 remains a token.
    if (text[i] == '#' && (i + 1 == text.size() || text[i + 1] == ' ' || text[i + 1] == '\t')) break;
    std::string token;
    // Quotes may open and close in the middle of a token and are not kept: text="Hello, world"
    // becomes the one token text=Hello, world. A bare "" still yields an empty token.
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      if (text[i] != '"') {
        token += text[i++];
        continue;
      }
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // An escaped character other than n and t stands for itself, which covers \" and \\. A
        // backslash that ends the line is kept and then runs into the unterminated quote.
        if (c == '\\' && i < text.size()) {
          char e = text[i++];
          token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          token += c;
        }
      }
      if (!closed) {
        problems.add(loc, "unterminated quote");
        return false;
      }
    }
    out.tokens.push_back(std::move(token));
  }
  return true;
}

// A file that cannot be opened simply gives no lines, so the callers test for existence or for an
// empty result.
std::vector<Line> readLines(const fs::path& path, const std::string& shown, Problems& problems) {
  std::ifstream in(path, std::ios::binary);
  std::vector<Line> lines;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    // Counts blank and comment lines too, so the numbers in messages match what an editor shows.
    ++number;
    // Files with Windows line endings would otherwise carry a '\r' in their last token.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    Line line;
    if (tokenize(text, {shown, number}, line, problems) && (line.textLine || !line.tokens.empty()))
      lines.push_back(std::move(line));
  }
  return lines;
}

// ---------------------------------------------------------------------------
// Values.

std::optional<double> parseNumber(const std::string& s) {
  double v = 0;
  const char* begin = s.data();
  const char* end = s.data() + s.size();
  // from_chars does not accept a leading '+', so it is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  auto [p, ec] = std::from_chars(begin, end, v);
  // The whole string must be used up, so "12px" is refused. from_chars also reads "inf" and "nan",
  // which isfinite turns away.
  if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Frames count from 1. "0", "-2", "3.5" and a number too large for an int all give nothing.
std::optional<int> parseFrame(const std::string& s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < 1) return std::nullopt;
  return v;
}

// Exactly six hex digits are needed after the prefix, so "#fff" is refused; "#ff8000" and
// "0xff8000" both give 16744448. The prefix is cut off because from_chars does not take one.
std::optional<uint32_t> parseColor(const std::string& s) {
  std::string hex;
  if (s.size() == 7 && s[0] == '#') hex = s.substr(1);
  if (s.size() == 8 && (s.starts_with("0x") || s.starts_with("0X"))) hex = s.substr(2);
  if (hex.size() != 6) return std::nullopt;
  uint32_t v = 0;
  auto [p, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
  if (ec != std::errc() || p != hex.data() + hex.size()) return std::nullopt;
  return v;
}

std::optional<bool> parseBool(const std::string& s) {
  if (s == "true") return true;
  if (s == "false") return false;
  return std::nullopt;
}

// Identifiers joined by "::" or ".", such as "ui.Panel" or "game::Hero". As '$' is not allowed, a
// written name cannot clash with the "$..." names made for shapes and texts.
bool isSymbolName(const std::string& s) {
  static const std::regex re(R"([A-Za-z_][A-Za-z0-9_]*((::|\.)[A-Za-z_][A-Za-z0-9_]*)*)");
  return std::regex_match(s, re);
}

// One identifier with no separators, unlike a symbol name.
bool isInstanceName(const std::string& s) {
  static const std::regex re(R"([A-Za-z_][A-Za-z0-9_]*)");
  return std::regex_match(s, re);
}

// ---------------------------------------------------------------------------
// The library as written.

struct Transform {
  // The defaults leave a thing at the origin, unscaled, unturned, opaque and visible, so
  // attributes need to state only what differs.
  double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, alpha = 1;
  bool visible = true;
};

struct TextLook {
  double width = 100, height = 20;
  std::string font = "DejaVu Sans";
  double size = 12;
  uint32_t color = 0x000000;
  bool bold = false, italic = false;
  std::string align = "left";
  bool multiline = false, wordWrap = false, selectable = false;
  std::string text;
  bool hasText = false;  // set by text= or "|" lines
};

// One placed thing, used both by clip keyframes and by button states. Which fields count depends
// on kind: ref is unused for text and empty, and the text look matters only for text.
struct Item {
  enum class Kind { Empty, Shape, Text, Instance } kind = Kind::Empty;
  std::string ref;   // shape: file; instance: symbol
  std::string name;  // instance name
  Transform transform;
  TextLook text;
  Loc loc;
};

// Holds from its frame until the next keyframe of the same layer, or to the end of the clip.
struct Keyframe {
  int frame = 1;
  Item item;
  bool tween = false;
  double ease = 0;
  Loc loc;
};

struct Layer {
  // Must rise strictly by frame. The reader keeps the order of the file, and checkClip reports a
  // key that breaks the rule.
  std::vector<Keyframe> keys;
};

// One struct for the three kinds; only the fields of its own kind are filled, and the others stay
// empty.
struct Symbol {
  enum class Kind { Clip, Button, Sound } kind = Kind::Clip;
  std::string name;
  Loc loc;
  // clip
  std::optional<int> frames;
  struct Label {
    std::string name;
    int frame;
    Loc loc;
  };
  // Labels and cues keep their own location, since their frames and sounds can be checked only
  // once the whole clip has been read.
  std::vector<Label> labels;
  struct Cue {
    int frame;
    std::string sound;
    Loc loc;
  };
  std::vector<Cue> cues;
  std::vector<Layer> layers;
  // button: up, over, down, hit
  std::array<std::optional<Item>, 4> states;
  // sound
  std::string file;
  // Lets checkSound point at the "file" line instead of the symbol's first line.
  Loc fileLoc;
};

// The index here is the index into Symbol::states, for reading and writing alike. Index 0 is the
// required up state and 3 the hit area, so the order must not change.
const char* kStateNames[] = {"up", "over", "down", "hit"};

// The size stays 0 until a good stage line is read, and readConfig reports its absence; frame rate
// and background may be left out.
struct Config {
  std::string root;
  Loc rootLoc;
  double width = 0, height = 0, frameRate = 30;
  uint32_t background = 0xFFFFFF;
};

// ---------------------------------------------------------------------------
// Reading .sym files.

class SymReader {
 public:
  SymReader(Problems& problems) : problems_(problems) {}

  // The first command fixes the kind of symbol, and without a valid one nothing is returned,
  // because the rest could not be understood. After that a bad line is recorded and reading goes
  // on, so a returned symbol may still be incomplete.
  std::optional<Symbol> read(const std::vector<Line>& lines) {
    std::optional<Symbol> sym;
    // The keyframe that '|' lines add to. It points into a layer's vector, which may move when a
    // key is added, so it must not outlive the next command.
    Keyframe* lastText = nullptr;
    for (const Line& line : lines) {
      if (line.textLine) {
        if (!lastText) {
          problems_.add(line.loc, "a '|' line must follow a text keyframe");
          continue;
        }
        auto& t = lastText->item.text;
        // The first '|' line starts the text and later ones go on new lines: "| a" and "| b" give
        // "a\nb". After text="x" a line "| y" gives "x\ny".
        t.text += (t.hasText ? "\n" : "") + line.rest;
        t.hasText = true;
        continue;
      }
      // Any other command ends the run of text lines, and drops the pointer before the vectors can
      // grow.
      lastText = nullptr;
      const auto& tk = line.tokens;
      const std::string& cmd = tk[0];
      if (!sym) {
        if (cmd != "clip" && cmd != "button" && cmd != "sound") {
          // A command that belongs inside a clip suggests a forgotten first line, so it gets a
          // more helpful message than a misspelt word.
          problems_.add(line.loc, cmd == "frames" || cmd == "layer" || cmd == "key" || cmd == "label"
                                      ? "the file must start with 'clip NAME', 'button NAME' or 'sound NAME'"
                                      : "unknown command '" + cmd + "'");
          return std::nullopt;
        }
        if (tk.size() != 2) {
          problems_.add(line.loc, "usage: " + cmd + " NAME");
          return std::nullopt;
        }
        if (!isSymbolName(tk[1])) {
          problems_.add(line.loc, "bad symbol name '" + tk[1] + "'");
          return std::nullopt;
        }
        sym.emplace();
        sym->kind = cmd == "clip" ? Symbol::Kind::Clip : cmd == "button" ? Symbol::Kind::Button : Symbol::Kind::Sound;
        sym->name = tk[1];
        sym->loc = line.loc;
        continue;
      }
      switch (sym->kind) {
        case Symbol::Kind::Clip:
          clipLine(*sym, line, lastText);
          break;
        case Symbol::Kind::Button:
          buttonLine(*sym, line);
          break;
        case Symbol::Kind::Sound:
          soundLine(*sym, line);
          break;
      }
    }
    return sym;
  }

 private:
  // The count includes the command itself, so "label 5 start" has three tokens.
  bool expectCount(const Line& line, size_t n, const char* usage) {
    if (line.tokens.size() == n) return true;
    problems_.add(line.loc, std::string("usage: ") + usage);
    return false;
  }

  std::optional<int> frameArg(const Line& line, const std::string& s) {
    auto f = parseFrame(s);
    if (!f) problems_.add(line.loc, "bad frame number '" + s + "'");
    return f;
  }

  void clipLine(Symbol& sym, const Line& line, Keyframe*& lastText) {
    const auto& tk = line.tokens;
    const std::string& cmd = tk[0];
    if (cmd == "frames") {
      if (!expectCount(line, 2, "frames COUNT")) return;
      // A repeated frames line replaces the earlier count. Whether everything fits in it is left
      // to checkClip, as keys may come before or after this line.
      if (auto f = frameArg(line, tk[1])) sym.frames = *f;
    } else if (cmd == "label") {
      if (!expectCount(line, 3, "label FRAME NAME")) return;
      if (auto f = frameArg(line, tk[1])) sym.labels.push_back({tk[2], *f, line.loc});
    } else if (cmd == "play") {
      if (!expectCount(line, 3, "play FRAME SOUND")) return;
      if (auto f = frameArg(line, tk[1])) sym.cues.push_back({*f, tk[2], line.loc});
    } else if (cmd == "layer") {
      // The name is only for the reader of the file and is not stored. Even with too many words
      // the layer is opened, so the keys that follow do not land in the previous one.
      if (tk.size() > 2) problems_.add(line.loc, "usage: layer [NAME]");
      sym.layers.emplace_back();
    } else if (cmd == "key") {
      if (tk.size() < 3) {
        problems_.add(line.loc, "usage: key FRAME shape FILE | instance SYMBOL | text | empty [ATTRIBUTES]");
        return;
      }
      auto f = frameArg(line, tk[1]);
      if (!f) return;
      // A clip with a single layer can leave out the layer line.
      if (sym.layers.empty()) sym.layers.emplace_back();
      Keyframe key;
      key.frame = *f;
      key.loc = line.loc;
      // A keyframe with any bad attribute is dropped whole; the recorded problem stops the pack
      // after reading.
      if (!readItem(line, 2, key.item, &key)) return;
      sym.layers.back().keys.push_back(std::move(key));
      // Taken after the push, so that it points at the stored keyframe and not at the moved-from
      // local one.
      if (sym.layers.back().keys.back().item.kind == Item::Kind::Text) lastText = &sym.layers.back().keys.back();
    } else if (cmd == "up" || cmd == "over" || cmd == "down" || cmd == "hit" || cmd == "file") {
      problems_.add(line.loc, "'" + cmd + "' does not belong in a clip");
    } else {
      problems_.add(line.loc, "unknown command '" + cmd + "'");
    }
  }

  void buttonLine(Symbol& sym, const Line& line) {
    const std::string& cmd = line.tokens[0];
    for (size_t i = 0; i < 4; ++i) {
      if (cmd != kStateNames[i]) continue;
      // The second one is still read, so that mistakes in its own attributes are reported in the
      // same run.
      if (sym.states[i]) problems_.add(line.loc, "the " + cmd + " state is given twice");
      Item item;
      // Text and empty are not allowed as button states; a text has to be put inside a clip.
      if (line.tokens.size() < 3 || (line.tokens[1] != "shape" && line.tokens[1] != "instance")) {
        problems_.add(line.loc, "usage: " + cmd + " shape FILE | instance SYMBOL [ATTRIBUTES]");
        return;
      }
      // Passing no keyframe makes tween, ease and name unknown attributes for a button state.
      if (readItem(line, 1, item, nullptr)) sym.states[i] = std::move(item);
      return;
    }
    if (cmd == "frames" || cmd == "label" || cmd == "play" || cmd == "layer" || cmd == "key" || cmd == "file")
      problems_.add(line.loc, "'" + cmd + "' does not belong in a button");
    else
      problems_.add(line.loc, "unknown command '" + cmd + "'");
  }

  void soundLine(Symbol& sym, const Line& line) {
    const std::string& cmd = line.tokens[0];
    if (cmd == "file") {
      if (!expectCount(line, 2, "file PATH")) return;
      // A later file line replaces an earlier one. The path and the contents are looked at in
      // checkSound.
      sym.file = line.tokens[1];
      sym.fileLoc = line.loc;
    } else {
      problems_.add(line.loc, "unknown command '" + cmd + "'");
    }
  }

  // Reads "shape FILE", "instance SYMBOL", "text" or "empty" at tokens[at],
  // then the attributes. `key` takes the keyframe attributes (tween, ease).
  bool readItem(const Line& line, size_t at, Item& item, Keyframe* key) {
    const auto& tk = line.tokens;
    const std::string& kind = tk[at];
    item.loc = line.loc;
    size_t attrs = at + 1;
    if (kind == "shape" || kind == "instance") {
      // A '=' here means the name was forgotten, as in "key 1 shape x=10", where the attribute
      // would otherwise be taken for the file.
      if (tk.size() <= at + 1 || tk[at + 1].find('=') != std::string::npos) {
        problems_.add(line.loc, kind == "shape" ? "usage: shape FILE" : "usage: instance SYMBOL");
        return false;
      }
      item.kind = kind == "shape" ? Item::Kind::Shape : Item::Kind::Instance;
      item.ref = tk[at + 1];
      attrs = at + 2;
    } else if (kind == "text") {
      item.kind = Item::Kind::Text;
    } else if (kind == "empty") {
      item.kind = Item::Kind::Empty;
    } else {
      problems_.add(line.loc, "unknown item '" + kind + "' (shape, instance, text or empty)");
      return false;
    }
    bool ok = true;
    // attribute() stands before "&& ok" so that it runs for each token; the other way round, the
    // first mistake would hide those after it.
    for (size_t i = attrs; i < tk.size(); ++i) ok = attribute(line, tk[i], item, key) && ok;
    if (item.kind == Item::Kind::Empty && key && key->tween) {
      problems_.add(line.loc, "an empty keyframe cannot tween");
      ok = false;
    }
    return ok;
  }

  // Tries the names that fit this kind of item and falls through to "unknown attribute". A name
  // that is valid elsewhere, such as bold on a shape, therefore ends there too.
  bool attribute(const Line& line, const std::string& token, Item& item, Keyframe* key) {
    // Only the first '=' splits, so text=a=b sets the text "a=b".
    const auto eq = token.find('=');
    const std::string name = token.substr(0, eq);
    const bool bare = eq == std::string::npos;
    // A bare name counts as true, so "bold" means the same as "bold=true". The number and text
    // helpers refuse a bare name.
    const std::string value = bare ? "true" : token.substr(eq + 1);
    const bool isText = item.kind == Item::Kind::Text;
    const bool placed = item.kind != Item::Kind::Empty;

    // Both limits are allowed values. On failure the target keeps what it had.
    auto number = [&](double& out, double lo, double hi) {
      auto v = bare ? std::nullopt : parseNumber(value);
      if (!v) {
        problems_.add(line.loc, "bad number '" + value + "' for " + name);
        return false;
      }
      if (*v < lo || *v > hi) {
        std::ostringstream range;
        range << name << " must be between " << lo << " and " << hi;
        problems_.add(line.loc, range.str());
        return false;
      }
      out = *v;
      return true;
    };
    auto boolean = [&](bool& out) {
      auto v = parseBool(value);
      if (!v) {
        problems_.add(line.loc, "bad value '" + value + "' for " + name + " (true or false)");
        return false;
      }
      out = *v;
      return true;
    };
    // Only a missing '=' is refused: "text=" gives an empty string and passes.
    auto text = [&](std::string& out) {
      if (bare) {
        problems_.add(line.loc, name + " needs a value");
        return false;
      }
      out = value;
      return true;
    };
    constexpr double kBig = 1e6;
    Transform& t = item.transform;
    if (placed && name == "x") return number(t.x, -kBig, kBig);
    if (placed && name == "y") return number(t.y, -kBig, kBig);
    if (placed && name == "scaleX") return number(t.scaleX, -kBig, kBig);
    if (placed && name == "scaleY") return number(t.scaleY, -kBig, kBig);
    // Sets both axes, and attributes apply from left to right: "scale=2 scaleY=3" gives 2 and 3,
    // while "scaleY=3 scale=2" gives 2 and 2.
    if (placed && name == "scale") {
      if (!number(t.scaleX, -kBig, kBig)) return false;
      t.scaleY = t.scaleX;
      return true;
    }
    if (placed && name == "rotation") return number(t.rotation, -kBig, kBig);
    if (placed && name == "alpha") return number(t.alpha, 0, 1);
    if (placed && name == "visible") return boolean(t.visible);
    if (key && placed && name == "tween") return boolean(key->tween);
    if (key && placed && name == "ease") return number(key->ease, -100, 100);
    // Shapes cannot be named, so on a shape this falls through to the unknown attribute message.
    if (key && (item.kind == Item::Kind::Instance || isText) && name == "name") {
      if (!text(item.name)) return false;
      if (!isInstanceName(item.name)) {
        problems_.add(line.loc, "bad instance name '" + item.name + "'");
        return false;
      }
      return true;
    }
    if (isText) {
      TextLook& look = item.text;
      if (name == "width") return number(look.width, 1, kBig);
      if (name == "height") return number(look.height, 1, kBig);
      if (name == "size") return number(look.size, 1, 1000);
      if (name == "font") return text(look.font);
      if (name == "bold") return boolean(look.bold);
      if (name == "italic") return boolean(look.italic);
      if (name == "multiline") return boolean(look.multiline);
      if (name == "wordWrap") return boolean(look.wordWrap);
      if (name == "selectable") return boolean(look.selectable);
      if (name == "color") {
        auto c = parseColor(value);
        if (!c) {
          problems_.add(line.loc, "bad colour '" + value + "' (#rrggbb or 0xrrggbb)");
          return false;
        }
        look.color = *c;
        return true;
      }
      if (name == "align") {
        if (!text(look.align)) return false;
        if (look.align != "left" && look.align != "center" && look.align != "right") {
          problems_.add(line.loc, "bad alignment '" + look.align + "' (left, center or right)");
          return false;
        }
        return true;
      }
      if (name == "text") {
        // Replaces any text set earlier on the line; '|' lines below the key then add to it.
        if (!text(look.text)) return false;
        look.hasText = true;
        return true;
      }
    }
    problems_.add(line.loc, "unknown attribute '" + name + "'");
    return false;
  }

  Problems& problems_;
};

// ---------------------------------------------------------------------------
// library.cfg

std::optional<Config> readConfig(const std::vector<Line>& lines, const Loc& fileLoc, Problems& problems) {
  // Handed back even when lines were bad, with the defaults left in place. The caller must look at
  // the problems before using it.
  Config cfg;
  bool haveStage = false;
  for (const Line& line : lines) {
    if (line.textLine) {
      problems.add(line.loc, "unexpected '|' line");
      continue;
    }
    const auto& tk = line.tokens;
    const std::string& cmd = tk[0];
    auto usage = [&](size_t n, const char* text) {
      if (tk.size() == n) return true;
      problems.add(line.loc, std::string("usage: ") + text);
      return false;
    };
    // Accepts more than 0 and up to 100000, and leaves the default alone when the value is
    // refused.
    auto positive = [&](const std::string& s, double& out) {
      auto v = parseNumber(s);
      if (!v || *v <= 0 || *v > 100000) {
        problems.add(line.loc, "bad number '" + s + "'");
        return false;
      }
      out = *v;
      return true;
    };
    if (cmd == "root") {
      if (!usage(2, "root SYMBOL")) continue;
      cfg.root = tk[1];
      cfg.rootLoc = line.loc;
    } else if (cmd == "stage") {
      if (!usage(3, "stage WIDTH HEIGHT")) continue;
      // Both are checked, so that both are reported.
      const bool width = positive(tk[1], cfg.width);
      const bool height = positive(tk[2], cfg.height);
      haveStage = width && height;
    } else if (cmd == "frameRate") {
      if (usage(2, "frameRate FPS")) positive(tk[1], cfg.frameRate);
    } else if (cmd == "background") {
      if (!usage(2, "background #rrggbb")) continue;
      if (auto c = parseColor(tk[1]))
        cfg.background = *c;
      else
        problems.add(line.loc, "bad colour '" + tk[1] + "' (#rrggbb or 0xrrggbb)");
    } else {
      problems.add(line.loc, "unknown command '" + cmd + "'");
    }
  }
  if (cfg.root.empty()) problems.add(fileLoc, "no 'root SYMBOL' line");
  // Held back when anything else is wrong, so that a stage line already reported as bad is not
  // also called missing.
  if (!haveStage && !problems.any()) problems.add(fileLoc, "no 'stage WIDTH HEIGHT' line");
  return cfg;
}

// ---------------------------------------------------------------------------
// Checking and expanding.

class Packer {
 public:
  explicit Packer(fs::path dir) : dir_(std::move(dir)) {
    name_ = dir_.filename().string();
    // A path with a trailing slash has an empty last part, so "libs/hud/" takes its name "hud"
    // from the parent. The name becomes part of the generated symbol names.
    if (name_.empty()) name_ = dir_.parent_path().filename().string();
  }

  // The stages must run in this order. check() also fills in the clip lengths and the sound data
  // that expand() uses, and expand() can still find problems, so the list is tested once more
  // before encoding.
  std::vector<uint8_t> run() {
    if (!fs::is_directory(dir_)) throw PackError(dir_.string() + ": not a folder");
    readFiles();
    problems_.throwIfAny();
    check();
    problems_.throwIfAny();
    json doc = expand();
    problems_.throwIfAny();
    std::vector<uint8_t> payload = json::to_msgpack(doc);
    return flash::library::format::wrap(payload);
  }

 private:
  std::string shown(const fs::path& p) const { return (dir_ / p).string(); }

  void readFiles() {
    const Loc cfgLoc{shown("library.cfg"), 0};
    if (!fs::exists(dir_ / "library.cfg")) {
      // Recorded rather than thrown, so the symbol files are still read and their problems show up
      // in the same run.
      problems_.add(cfgLoc, "missing (it names the root symbol and the stage)");
    } else {
      config_ = readConfig(readLines(dir_ / "library.cfg", cfgLoc.file, problems_), cfgLoc, problems_);
    }
    std::vector<fs::path> files;
    for (auto& entry : fs::recursive_directory_iterator(dir_))
      if (entry.is_regular_file() && entry.path().extension() == ".sym") files.push_back(entry.path());
    // Folders are listed in no fixed order; sorting keeps the messages, and which of two
    // duplicates counts as the first, the same on every machine.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      const std::string name = shown(fs::relative(f, dir_));
      auto lines = withIncludes(readLines(f, name, problems_), f.parent_path(), 0);
      // Also reached by a file with nothing but comments and blank lines.
      if (lines.empty()) {
        problems_.add({name, 0}, "empty file");
        continue;
      }
      SymReader reader(problems_);
      auto sym = reader.read(lines);
      // read() has already recorded why there is no symbol.
      if (!sym) continue;
      // emplace keeps the symbol that is there, so the first definition stays and the message can
      // name its place.
      auto [it, fresh] = symbols_.emplace(sym->name, *sym);
      if (!fresh) problems_.add(sym->loc, "symbol '" + sym->name + "' is already defined at " + it->second.loc.str());
    }
  }

  // Splices "include FILE" lines: the file's lines take the include's place.
  // FILE is relative to the including file and stays inside the library.
  std::vector<Line> withIncludes(std::vector<Line> lines, const fs::path& base, int depth) {
    // Lines taken from an included file keep their own location, so a mistake in them is reported
    // where it was written.
    std::vector<Line> out;
    for (auto& line : lines) {
      if (line.textLine || line.tokens.empty() || line.tokens[0] != "include") {
        out.push_back(std::move(line));
        continue;
      }
      if (line.tokens.size() != 2) {
        problems_.add(line.loc, "usage: include FILE");
        continue;
      }
      // The symbol file itself is at depth 0, so up to eight levels of include work. This is also
      // what ends a file that includes itself.
      if (depth >= 8) {
        problems_.add(line.loc, "includes nested too deeply");
        continue;
      }
      // Worked out from the text of the path: "../common/base.inc" in the folder ui becomes
      // common/base.inc, which is allowed, since only the final place must be inside the library.
      fs::path target = (base / line.tokens[1]).lexically_normal();
      fs::path rel = target.lexically_relative(dir_.lexically_normal());
      // The written path is tested for being absolute as well, because joining an absolute path to
      // base would discard base.
      if (rel.empty() || *rel.begin() == ".." || fs::path(line.tokens[1]).is_absolute()) {
        problems_.add(line.loc, "file '" + line.tokens[1] + "' must be inside the library folder");
        continue;
      }
      if (!fs::is_regular_file(target)) {
        problems_.add(line.loc, "missing file '" + line.tokens[1] + "'");
        continue;
      }
      if (target.extension() == ".sym") {
        problems_.add(line.loc, "an included file must not end in .sym (it would be read as a symbol too)");
        continue;
      }
      auto inner = withIncludes(readLines(target, shown(rel), problems_), target.parent_path(), depth + 1);
      for (auto& l : inner) out.push_back(std::move(l));
    }
    return out;
  }

  // The pointer stays good while checking and expanding, as no symbol is added after readFiles().
  const Symbol* find(const std::string& name) const {
    auto it = symbols_.find(name);
    return it == symbols_.end() ? nullptr : &it->second;
  }

  // A file named by the library, relative to its folder.
  std::optional<fs::path> libraryFile(const std::string& ref, const Loc& loc) {
    // Unlike an include, the path starts from the library's top folder, not from the .sym file.
    // Normalising makes "a/../b.svg" and "b.svg" the same file for the shape table.
    fs::path p = fs::path(ref).lexically_normal();
    if (p.is_absolute() || p.empty() || *p.begin() == "..") {
      problems_.add(loc, "file '" + ref + "' must be inside the library folder");
      return std::nullopt;
    }
    if (!fs::is_regular_file(dir_ / p)) {
      problems_.add(loc, "missing file '" + ref + "'");
      return std::nullopt;
    }
    return p;
  }

  static std::vector<uint8_t> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The internal symbol of an SVG file, checked once.
  std::string shapeSymbol(const std::string& ref, const Loc& loc) {
    auto p = libraryFile(ref, loc);
    if (!p) return {};
    // The path is the key, so a drawing used in many places is loaded, checked and stored once.
    const std::string key = p->generic_string();
    if (auto it = shapes_.find(key); it != shapes_.end()) return it->second.symbol;
    ShapeOut out;
    // For the library "hud" and the file icons/star.svg this gives "$hud/icons/star.svg".
    out.symbol = "$" + name_ + "/" + key;
    out.data = slurp(dir_ / *p);
    try {
      // Built only to see whether it throws; the packed library gets the file's own bytes.
      flash::library::SvgShape check(out.data, key);
    } catch (const flash::Error& e) {
      // librsvg names the line in its XML messages: "... on line 3 column 5 ...".
      std::smatch m;
      const std::string message = e.message();
      int line = 0;
      if (std::regex_search(message, m, std::regex(R"(line (\d+))"))) line = std::stoi(m[1]);
      problems_.add({shown(*p), line}, "bad SVG: " + message + " (used at " + loc.str() + ")");
      // An empty entry marks the file as bad, so later uses get "" without reporting the same file
      // again.
      shapes_[key] = {};
      return {};
    }
    shapes_[key] = out;
    return out.symbol;
  }

  std::string textSymbol(const TextLook& t, bool named) {
    // Texts that look and read the same share one symbol. A named text reacts to the mouse even
    // when it is not selectable, so a named and an unnamed copy of a plain text become two
    // symbols.
    json record = {{"kind", "text"},
                   {"width", t.width},
                   {"height", t.height},
                   {"font", t.font},
                   {"size", t.size},
                   {"color", t.color},
                   {"bold", t.bold},
                   {"italic", t.italic},
                   {"align", t.align},
                   {"multiline", t.multiline},
                   {"wordWrap", t.wordWrap},
                   {"selectable", t.selectable},
                   {"mouseEnabled", named || t.selectable},
                   {"text", t.text}};
    // Taken before the name is added, as the name differs for each record and would keep equal
    // texts from being found.
    const std::string key = record.dump();
    if (auto it = texts_.find(key); it != texts_.end()) return it->second["name"];
    // Numbered in the order of first use, from "$hud/text1" on for a library called "hud".
    record["name"] = "$" + name_ + "/text" + std::to_string(texts_.size() + 1);
    texts_[key] = record;
    return record["name"];
  }

  // The symbol an item places ("" when it is broken; the problem is recorded).
  std::string symbolOf(const Item& item, bool inButton) {
    switch (item.kind) {
      case Item::Kind::Empty:
        // An empty item also gives "", but without a problem; callers take it as nothing to place.
        return {};
      case Item::Kind::Shape:
        return shapeSymbol(item.ref, item.loc);
      case Item::Kind::Text:
        return textSymbol(item.text, !item.name.empty());
      case Item::Kind::Instance: {
        const Symbol* s = find(item.ref);
        if (!s) {
          problems_.add(item.loc, "unknown symbol '" + item.ref + "'");
          return {};
        }
        // find() knows symbols of all kinds, so a sound has to be turned away here.
        if (s->kind == Symbol::Kind::Sound) {
          problems_.add(item.loc, "'" + item.ref + "' is a sound; only clips and buttons can be placed");
          return {};
        }
        if (inButton && s->kind != Symbol::Kind::Clip) {
          problems_.add(item.loc, "a button state must be a shape or a clip, and '" + item.ref + "' is a button");
          return {};
        }
        return item.ref;
      }
    }
    return {};
  }

  // Runs once all files are read, so symbols may refer to each other whatever file they are in.
  void check() {
    if (config_ && !config_->root.empty()) {
      const Symbol* root = find(config_->root);
      if (!root)
        problems_.add(config_->rootLoc, "unknown symbol '" + config_->root + "'");
      else if (root->kind != Symbol::Kind::Clip)
        problems_.add(config_->rootLoc, "the root symbol '" + config_->root + "' must be a clip");
    }
    for (auto& [name, sym] : symbols_) {
      switch (sym.kind) {
        case Symbol::Kind::Clip:
          checkClip(sym);
          break;
        case Symbol::Kind::Button:
          // Over, down and hit may be missing. Up may not, as it also serves as the hit area when
          // none is given.
          if (!sym.states[0]) problems_.add(sym.loc, "a button needs an up state");
          break;
        case Symbol::Kind::Sound:
          checkSound(sym);
          break;
      }
    }
    checkCycles();
  }

  void checkClip(Symbol& sym) {
    // Starts at 1, so a clip with nothing in it still has one frame.
    int last = 1;
    for (auto& layer : sym.layers)
      for (auto& k : layer.keys) last = std::max(last, k.frame);
    for (auto& l : sym.labels) last = std::max(last, l.frame);
    for (auto& c : sym.cues) last = std::max(last, c.frame);
    // Without a frames line the clip ends at the last frame that is mentioned: a key at 10 and a
    // label at 25 give 25 frames.
    const int total = sym.frames.value_or(last);
    // Written back so that clipJson can use the count without testing for it.
    sym.frames = total;
    const std::string of = " the clip's " + std::to_string(total) + " frame" + (total == 1 ? "" : "s");

    std::map<std::string, const Symbol::Label*> labels;
    for (auto& l : sym.labels) {
      if (l.frame > total)
        problems_.add(l.loc, "label '" + l.name + "' at frame " + std::to_string(l.frame) + " is outside" + of);
      if (auto [it, fresh] = labels.emplace(l.name, &l); !fresh)
        problems_.add(l.loc, "label '" + l.name + "' is already at line " + std::to_string(it->second->loc.line));
    }
    // A cue needs both a frame inside the clip and a symbol that is a sound; each is reported
    // separately.
    for (auto& c : sym.cues) {
      if (c.frame > total) problems_.add(c.loc, "frame " + std::to_string(c.frame) + " is outside" + of);
      const Symbol* s = find(c.sound);
      if (!s)
        problems_.add(c.loc, "unknown symbol '" + c.sound + "'");
      else if (s->kind != Symbol::Kind::Sound)
        problems_.add(c.loc, "'" + c.sound + "' is not a sound");
    }
    for (auto& layer : sym.layers) {
      for (size_t i = 0; i < layer.keys.size(); ++i) {
        Keyframe& k = layer.keys[i];
        if (k.frame > total) problems_.add(k.loc, "keyframe " + std::to_string(k.frame) + " is outside" + of);
        // clipJson finds the current key by walking back through the list and divides by the
        // distance between two keys, so equal or falling frames would break it.
        if (i > 0 && k.frame <= layer.keys[i - 1].frame)
          problems_.add(k.loc, "keyframe " + std::to_string(k.frame) + " must come after keyframe " +
                                   std::to_string(layer.keys[i - 1].frame) + " of its layer");
      }
    }
  }

  void checkSound(const Symbol& sym) {
    if (sym.file.empty()) {
      problems_.add(sym.loc, "a sound needs a 'file PATH' line");
      return;
    }
    auto p = libraryFile(sym.file, sym.fileLoc);
    if (!p) return;
    auto data = slurp(dir_ / *p);
    auto starts = [&](const char* sig, size_t at = 0) {
      const size_t n = std::char_traits<char>::length(sig);
      // The length is tested first, so a file shorter than the signature is not read past its end.
      return data.size() >= at + n && std::equal(sig, sig + n, data.begin() + at);
    };
    // A WAV file starts with "RIFF", four bytes of size, then "WAVE" at byte 8; an Ogg file starts
    // with "OggS". Nothing beyond these marks is examined.
    if (!(starts("RIFF") && starts("WAVE", 8)) && !starts("OggS"))
      problems_.add(sym.fileLoc, "'" + sym.file + "' is neither a WAV nor an Ogg file");
    else
      sounds_[sym.name] = std::move(data);
  }

  // A clip that contains itself, directly or through others, would never finish building.
  void checkCycles() {
    std::map<std::string, int> state;  // 1: on the path, 2: done
    std::vector<std::string> path;
    // Goes depth first. Meeting a symbol that is still on the path closes a loop; one that is done
    // is skipped, so a clip used in many places is walked once.
    std::function<void(const Symbol&)> visit = [&](const Symbol& s) {
      state[s.name] = 1;
      path.push_back(s.name);
      auto follow = [&](const Item& item) {
        if (item.kind != Item::Kind::Instance) return;
        const Symbol* child = find(item.ref);
        if (!child) return;
        if (state[child->name] == 1) {
          std::string chain;
          // The message starts at the repeated symbol, not at the top: from Main > A > B > A it
          // shows "A > B > A".
          auto from = std::find(path.begin(), path.end(), child->name);
          for (auto it = from; it != path.end(); ++it) chain += *it + " > ";
          problems_.add(item.loc, "'" + child->name + "' contains itself: " + chain + child->name);
        } else if (state[child->name] == 0) {
          visit(*child);
        }
      };
      // A button has no layers and a clip has no states, so both loops can run for any symbol.
      for (auto& layer : s.layers)
        for (auto& k : layer.keys) follow(k.item);
      for (auto& st : s.states)
        if (st) follow(*st);
      path.pop_back();
      state[s.name] = 2;
    };
    for (auto& [name, sym] : symbols_)
      if (state[name] == 0) visit(sym);
  }

  // The order a, b, c, d, tx, ty is part of the packed format.
  static json matrixJson(const geom::Matrix& m) { return {m.a, m.b, m.c, m.d, m.tx, m.ty}; }

  static geom::Matrix matrixOf(const Transform& t) {
    return geom::Matrix::fromParts(t.x, t.y, t.scaleX, t.scaleY, t.rotation);
  }

  // The transform `t` of the way from keyframe a to b, eased as the authoring
  // tool does: ease > 0 slows down towards b, ease < 0 starts slowly.
  static Transform between(const Transform& a, const Transform& b, double t, double ease) {
    // Halfway, with t = 0.5, an ease of 100 gives 0.5 + 1 * 0.5 * 0.5 = 0.75 and an ease of -100
    // gives 0.25. At t = 0 and t = 1 the added part is 0, so the keyframes themselves are met
    // exactly.
    t += (ease / 100.0) * t * (1 - t);
    auto mix = [t](double from, double to) { return from + (to - from) * t; };
    // Starting from a copy keeps the visible flag of a until the next keyframe, as it cannot be
    // mixed.
    Transform out = a;
    out.x = mix(a.x, b.x);
    out.y = mix(a.y, b.y);
    out.scaleX = mix(a.scaleX, b.scaleX);
    out.scaleY = mix(a.scaleY, b.scaleY);
    // Plain mixing, not the shortest way round: from 350 to 10 it turns back through 180.
    out.rotation = mix(a.rotation, b.rotation);
    out.alpha = mix(a.alpha, b.alpha);
    return out;
  }

  json clipJson(const Symbol& sym) {
    // Works in two passes: first each keyframe gets its symbol and id, then each frame is written
    // out from them.
    const int total = *sym.frames;
    // Each keyframe's symbol and placement id: a keyframe that places the same
    // symbol under the same name as the one before it keeps that instance.
    struct Resolved {
      std::string symbol;
      uint32_t id = 0;
    };
    std::vector<std::vector<Resolved>> resolved(sym.layers.size());
    // Shared by all layers, so an id belongs to one instance in the whole clip; 0 is kept for
    // nothing placed.
    uint32_t nextId = 1;
    for (size_t li = 0; li < sym.layers.size(); ++li) {
      const Layer& layer = sym.layers[li];
      for (size_t i = 0; i < layer.keys.size(); ++i) {
        Resolved r;
        r.symbol = symbolOf(layer.keys[i].item, false);
        if (!r.symbol.empty()) {
          const Resolved* prev = i > 0 ? &resolved[li][i - 1] : nullptr;
          // Keys placing star, star, nothing, star get the ids 1, 1, 0, 2: the gap ends the first
          // instance, and the star after it is a new one.
          r.id = prev && prev->id && prev->symbol == r.symbol && layer.keys[i - 1].item.name == layer.keys[i].item.name
                     ? prev->id
                     : nextId++;
        }
        resolved[li].push_back(r);
      }
      for (size_t i = 0; i < layer.keys.size(); ++i) {
        const Resolved& r = resolved[li][i];
        // A tween moves one instance, so the next key must carry the same id. The last key of a
        // layer has nothing to move towards.
        if (layer.keys[i].tween && r.id && (i + 1 == layer.keys.size() || resolved[li][i + 1].id != r.id))
          problems_.add(layer.keys[i].loc, "a tween needs a next keyframe on its layer with the same thing and name");
      }
    }

    json frames = json::array();
    std::set<std::pair<const Keyframe*, const Keyframe*>> clashes;  // reported once, not in every frame
    // Each frame lists all that is on show, not just what changed since the frame before.
    for (int f = 1; f <= total; ++f) {
      json placements = json::array();
      std::map<std::string, const Keyframe*> names;  // instance names in this frame
      for (size_t li = 0; li < sym.layers.size(); ++li) {
        const auto& keys = sym.layers[li].keys;
        // Ends one past the last key at or before f, so keys[i - 1] is current and keys[i], if
        // there is one, comes next. With keys at 1 and 10, frame 7 stops at i = 1.
        size_t i = keys.size();
        while (i > 0 && keys[i - 1].frame > f) --i;
        // The layer's first key comes later, so it shows nothing yet.
        if (i == 0) continue;
        const Keyframe& k = keys[i - 1];
        const Resolved& r = resolved[li][i - 1];
        if (!r.id) continue;
        Transform t = k.item.transform;
        if (k.tween && i < keys.size()) {
          const Keyframe& next = keys[i];
          // With keys at 1 and 11, frame 6 is (6 - 1) / (11 - 1) = 0.5 of the way. The divisor is
          // above 0 because checkClip requires rising frames.
          t = between(k.item.transform, next.item.transform, static_cast<double>(f - k.frame) / (next.frame - k.frame),
                      k.ease);
        }
        if (!k.item.name.empty()) {
          // The map keeps the first key with the name, and the set remembers the pair, so two keys
          // that overlap for many frames are reported once.
          auto [it, fresh] = names.emplace(k.item.name, &k);
          if (!fresh && clashes.insert({it->second, &k}).second)
            problems_.add(k.loc, "instance name '" + k.item.name + "' is used twice in frame " + std::to_string(f) +
                                     " (also at line " + std::to_string(it->second->loc.line) + ")");
        }
        // A placement is a plain array of twelve values: id, depth counted from 1 in layer order,
        // symbol, instance name, six matrix numbers, alpha and visible. A reader must follow the
        // same order.
        json p = {r.id, static_cast<int>(li) + 1, r.symbol, k.item.name};
        for (auto& v : matrixJson(matrixOf(t))) p.push_back(v);
        p.push_back(t.alpha);
        p.push_back(t.visible);
        placements.push_back(std::move(p));
      }
      frames.push_back(std::move(placements));
    }
    json labels = json::array(), cues = json::array();
    // A label is written as name then frame, but a cue as frame then sound.
    for (auto& l : sym.labels) labels.push_back({l.name, l.frame});
    for (auto& c : sym.cues) cues.push_back({c.frame, c.sound});
    return {{"kind", "clip"},   {"name", sym.name}, {"totalFrames", total},
            {"labels", labels}, {"sounds", cues},   {"frames", std::move(frames)}};
  }

  json buttonJson(const Symbol& sym) {
    json out = {{"kind", "button"}, {"name", sym.name}};
    for (size_t i = 0; i < 4; ++i) {
      // Without a hit state the up state is where the button can be pressed.
      const auto& item = sym.states[i] ? sym.states[i] : (i == 3 ? sym.states[0] : std::nullopt);
      if (!item) {
        // A missing over or down state is written as null, so all four names are present.
        out[kStateNames[i]] = nullptr;
        continue;
      }
      std::string symbol = symbolOf(*item, true);
      // Eight values: the symbol, six matrix numbers and alpha. Unlike a clip placement there is
      // no id, depth, name or visible flag.
      json s = {symbol};
      for (auto& v : matrixJson(matrixOf(item->transform))) s.push_back(v);
      s.push_back(item->transform.alpha);
      out[kStateNames[i]] = s;
    }
    return out;
  }

  json expand() {
    json symbols = json::array();
    // The map is ordered by name, so the output does not depend on which file a symbol came from.
    for (auto& [name, sym] : symbols_) {
      if (sym.kind == Symbol::Kind::Clip) symbols.push_back(clipJson(sym));
      if (sym.kind == Symbol::Kind::Button) symbols.push_back(buttonJson(sym));
      if (sym.kind == Symbol::Kind::Sound)
        symbols.push_back({{"kind", "sound"}, {"name", name}, {"data", json::binary(sounds_[name])}});
    }
    for (auto& [file, shape] : shapes_)
      if (!shape.symbol.empty())
        symbols.push_back({{"kind", "shape"}, {"name", shape.symbol}, {"svg", json::binary(shape.data)}});
    // These follow the order of their keys, not the numbers in their names.
    for (auto& [key, record] : texts_) symbols.push_back(record);
    // A library without library.cfg has already stopped in run(), so the fallback does not reach
    // the output.
    const Config cfg = config_.value_or(Config{});
    return {{"name", name_},
            {"root", cfg.root},
            {"width", cfg.width},
            {"height", cfg.height},
            {"frameRate", cfg.frameRate},
            {"background", cfg.background},
            {"symbols", std::move(symbols)}};
  }

  struct ShapeOut {
    std::string symbol;  // "" for a file that failed
    std::vector<uint8_t> data;
  };

  fs::path dir_;
  std::string name_;
  Problems problems_;
  std::optional<Config> config_;
  std::map<std::string, Symbol> symbols_;
  // Keyed by the normalised path inside the library, and filled while clips and buttons are
  // expanded.
  std::map<std::string, ShapeOut> shapes_;
  // Keyed by the record's text without its name.
  std::map<std::string, json> texts_;
  // Filled by checkSound, so that a sound file is read once for both checking and packing.
  std::map<std::string, std::vector<uint8_t>> sounds_;
};

}  // namespace

// A new Packer for each call, so no symbols or problems carry over between libraries. Throws
// PackError with the collected problems.
std::vector<uint8_t> packLibrary(const fs::path& dir) { return Packer(dir).run(); }

std::string cppSource(std::span<const uint8_t> blob, const std::string& function) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Each byte takes four characters, as in \x2f; the rest leaves room for the fixed text.
  out.reserve(blob.size() * 4 + 512);
  out += "// Made by libpack at build time from a symbol library.\n";
  out += "#include <cstdint>\n#include <span>\n\nnamespace mossgate::assets {\n\nnamespace {\n";
  out += "alignas(16) const char kData[] =\n";
  // The compiler joins neighbouring literals, so the data can be broken into lines of 64 bytes. As
  // every byte is escaped, no plain character can be read as part of the \x before it.
  for (size_t i = 0; i < blob.size(); i += 64) {
    out += "    \"";
    for (size_t j = i; j < std::min(blob.size(), i + 64); ++j) {
      out += "\\x";
      out += digits[blob[j] >> 4];
      out += digits[blob[j] & 15];
    }
    out += "\"\n";
  }
  // An empty blob still needs one literal to initialise the array.
  if (blob.empty()) out += "    \"\"\n";
  out += "    ;\n}  // namespace\n\n";
  out += "std::span<const uint8_t> " + function + "() {\n";
  // The literal adds a closing zero byte that is not part of the blob, so it is left out of the
  // span; an empty blob gives a span of size 0.
  out += "  return {reinterpret_cast<const uint8_t*>(kData), sizeof(kData) - 1};\n}\n\n";
  out += "}  // namespace mossgate::assets\n";
  return out;
}

}  // namespace mossgate::libpack
