#include "platform/library/LibraryLoader.h"

// The payload (see LibraryFormat.h for the envelope) is one MessagePack map:
//
//   name, root        strings: the library's name, the main timeline's symbol
//   width, height     the stage size
//   frameRate         frames per second
//   background        0xRRGGBB
//   symbols           an array of maps, each with "kind" and "name":
//     shape   svg: the SVG file's bytes
//     text    width, height, font, size, color, bold, italic, align,
//             multiline, wordWrap, selectable, mouseEnabled, text
//     clip    totalFrames; labels: [[name, frame]]; sounds: [[frame, sound]];
//             frames: one array of placements per frame, each placement
//             [id, depth, symbol, instance name, a, b, c, d, tx, ty, alpha, visible]
//     button  up, over, down, hit: [symbol, a, b, c, d, tx, ty, alpha] or nil
//     sound   data: the WAV or Ogg file's bytes
//
// Timelines arrive expanded, one entry per frame, tweens already computed.
// Symbols refer to each other by name, only within the library.

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "platform/core/Error.h"
#include "platform/display/Shape.h"
#include "platform/display/SimpleButton.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/library/LibraryFormat.h"
#include "platform/library/SvgShape.h"
#include "platform/library/SymbolGraph.h"
#include "platform/library/TextSymbol.h"
#include "platform/media/SoundLibrary.h"

namespace flash::library {

namespace {

using json = nlohmann::json;
using display::DisplayObjectPtr;
using display::Placement;
using display::SymbolRegistry;
using display::TimelineDef;

constexpr int kMaxDepth = 16;  // the schema nests six deep

[[noreturn]] void corrupt(const std::string& what) { throw Error("symbol library: corrupt data (" + what + ")"); }

// Refuses deep nesting before the document is built (it would recurse).
struct NestingCheck : json::json_sax_t {
  int depth = 0;
  std::string error;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error = e.what();
    return false;
  }
  bool enter() {
    if (++depth <= kMaxDepth) return true;
    error = "nested too deeply";
    return false;
  }
  bool leave() {
    --depth;
    return true;
  }
};

json parsePayload(std::span<const uint8_t> payload) {
  NestingCheck check;
  if (!json::sax_parse(payload.begin(), payload.end(), &check, json::input_format_t::msgpack))
    corrupt(check.error.empty() ? "unreadable" : check.error);
  try {
    return json::from_msgpack(payload.begin(), payload.end());
  } catch (const json::exception& e) {
    corrupt(e.what());
  }
}

// ---- Typed reads that fail as corrupt data ----

const json& at(const json& obj, const char* key) {
  if (!obj.is_object()) corrupt(std::string("expected a map around '") + key + "'");
  auto it = obj.find(key);
  if (it == obj.end()) corrupt(std::string("missing '") + key + "'");
  return *it;
}

std::string str(const json& v, const char* what) {
  if (!v.is_string()) corrupt(std::string(what) + " is not a string");
  return v.get<std::string>();
}

double num(const json& v, const char* what, double lo = -format::kMaxCoordinate, double hi = format::kMaxCoordinate) {
  if (!v.is_number()) corrupt(std::string(what) + " is not a number");
  double d = v.get<double>();
  if (!std::isfinite(d) || d < lo || d > hi) corrupt(std::string(what) + " is out of range");
  return d;
}

int integer(const json& v, const char* what, int lo, int hi) {
  if (!v.is_number_integer()) corrupt(std::string(what) + " is not an integer");
  auto i = v.get<int64_t>();
  if (i < lo || i > hi) corrupt(std::string(what) + " is out of range");
  return static_cast<int>(i);
}

bool flag(const json& v, const char* what) {
  if (!v.is_boolean()) corrupt(std::string(what) + " is not a boolean");
  return v.get<bool>();
}

const json& array(const json& v, const char* what, size_t size = 0) {
  if (!v.is_array()) corrupt(std::string(what) + " is not an array");
  if (size && v.size() != size) corrupt(std::string(what) + " has " + std::to_string(v.size()) + " entries");
  return v;
}

std::shared_ptr<const std::vector<uint8_t>> bytes(const json& v, const char* what) {
  if (!v.is_binary()) corrupt(std::string(what) + " is not binary data");
  const auto& b = v.get_binary();
  return std::make_shared<const std::vector<uint8_t>>(b.begin(), b.end());
}

geom::Matrix matrixAt(const json& a, size_t first) {
  return {num(a[first], "matrix"),     num(a[first + 1], "matrix"), num(a[first + 2], "matrix"),
          num(a[first + 3], "matrix"), num(a[first + 4], "matrix"), num(a[first + 5], "matrix")};
}

// ---- The symbols of one library, read and checked before any is registered ----

// A symbol naming another: a clip's placement or a button's state.
struct Use {
  std::string from, to;
  bool buttonState = false;
};

struct Library {
  LibraryInfo info;
  std::map<std::string, std::string> kinds;  // every symbol's kind
  std::vector<Use> uses;
  std::vector<std::function<void()>> registrations;
};

struct ButtonState {
  std::string symbol;
  geom::Matrix matrix;
  double alpha = 1;
};

DisplayObjectPtr createState(const std::optional<ButtonState>& s) {
  if (!s) return nullptr;
  auto d = SymbolRegistry::instance().create(s->symbol);
  d->setMatrix(s->matrix);
  d->setAlpha(s->alpha);
  return d;
}

void readShape(const json& sym, const std::string& name, Library& lib) {
  auto data = bytes(at(sym, "svg"), "svg");
  std::shared_ptr<SvgShape> svg;
  try {
    // The document itself is read when the art is first drawn or touched.
    svg = std::make_shared<SvgShape>(*data, name, SvgShape::Parse::Later);
  } catch (const Error& e) {
    corrupt(name + ": " + e.message());
  }
  lib.registrations.push_back([name, svg] {
    SymbolRegistry::instance().defineClass(name, [svg] {
      auto shape = std::make_shared<display::Shape>();
      shape->graphics().drawExternal(svg);
      return shape;
    });
  });
}

void readText(const json& sym, const std::string& name, Library& lib) {
  TextFieldLook t;
  t.width = num(at(sym, "width"), "width", 1, format::kMaxTextBox);
  t.height = num(at(sym, "height"), "height", 1, format::kMaxTextBox);
  t.font = str(at(sym, "font"), "font");
  t.size = num(at(sym, "size"), "size", 1, format::kMaxFontSize);
  t.color = static_cast<uint32_t>(integer(at(sym, "color"), "color", 0, 0xFFFFFF));
  t.bold = flag(at(sym, "bold"), "bold");
  t.italic = flag(at(sym, "italic"), "italic");
  t.align = str(at(sym, "align"), "align");
  if (t.align != "left" && t.align != "center" && t.align != "right") corrupt("align is " + t.align);
  t.multiline = flag(at(sym, "multiline"), "multiline");
  t.wordWrap = flag(at(sym, "wordWrap"), "wordWrap");
  t.selectable = flag(at(sym, "selectable"), "selectable");
  t.mouseEnabled = flag(at(sym, "mouseEnabled"), "mouseEnabled");
  t.text = str(at(sym, "text"), "text");
  lib.registrations.push_back(
      [name, t] { SymbolRegistry::instance().defineClass(name, [t] { return createTextField(t); }); });
}

// Clips and buttons name other symbols; those are checked once all are known.
void readClip(const json& sym, const std::string& name, Library& lib, std::set<std::string>& sounds) {
  auto def = std::make_shared<TimelineDef>();
  def->name = name;
  def->totalFrames = integer(at(sym, "totalFrames"), "totalFrames", 1, format::kMaxFrames);
  std::set<std::string> labels;
  for (const auto& l : array(at(sym, "labels"), "labels")) {
    array(l, "label", 2);
    def->labels.push_back({str(l[0], "label name"), integer(l[1], "label frame", 1, def->totalFrames)});
    if (def->labels.back().name.empty() || !labels.insert(def->labels.back().name).second)
      corrupt(name + ": label '" + def->labels.back().name + "' is empty or given twice");
  }
  for (const auto& s : array(at(sym, "sounds"), "sounds")) {
    array(s, "frame sound", 2);
    def->sounds.emplace_back(integer(s[0], "sound frame", 1, def->totalFrames), str(s[1], "sound name"));
    sounds.insert(def->sounds.back().second);
  }
  const auto& frames = array(at(sym, "frames"), "frames");
  if (frames.size() != static_cast<size_t>(def->totalFrames)) corrupt(name + ": frame count does not match");
  def->frames.reserve(frames.size());
  // A placement id keeps one instance from frame to frame: it stands for one
  // symbol under one name throughout the clip.
  std::map<uint32_t, const Placement*> ids;
  std::set<std::string> used;
  for (const auto& f : frames) {
    auto& out = def->frames.emplace_back();
    auto wrong = [&](const std::string& what) {
      corrupt(name + " frame " + std::to_string(def->frames.size()) + ": " + what);
    };
    std::set<std::string> names;
    for (const auto& p : array(f, "frame")) {
      array(p, "placement", 12);
      Placement pl;
      pl.id = static_cast<uint32_t>(integer(p[0], "placement id", 1, 0x7FFFFFFF));
      pl.depth = integer(p[1], "depth", -0x7FFFFFFF, 0x7FFFFFFF);
      pl.symbol = str(p[2], "placed symbol");
      pl.name = str(p[3], "instance name");
      pl.matrix = matrixAt(p, 4);
      pl.alpha = num(p[10], "alpha", 0, 1);
      pl.visible = flag(p[11], "visible");
      if (!out.empty() && pl.depth <= out.back().depth) wrong("placements are not in depth order");
      if (!pl.name.empty() && !format::isInstanceName(pl.name)) wrong("bad instance name '" + pl.name + "'");
      if (!pl.name.empty() && !names.insert(pl.name).second) wrong("instance name '" + pl.name + "' is used twice");
      if (used.insert(pl.symbol).second) lib.uses.push_back({name, pl.symbol, false});
      out.push_back(std::move(pl));
    }
    std::set<uint32_t> frameIds;
    for (const auto& pl : out) {
      const auto it = ids.emplace(pl.id, &pl).first;
      if (!frameIds.insert(pl.id).second || it->second->symbol != pl.symbol || it->second->name != pl.name)
        wrong("placement id " + std::to_string(pl.id) + " stands for two things");
    }
  }
  lib.registrations.push_back(
      [name, def] { SymbolRegistry::instance().defineTimeline(name, std::shared_ptr<const TimelineDef>(def)); });
}

void readButton(const json& sym, const std::string& name, Library& lib) {
  std::array<std::optional<ButtonState>, 4> states;
  const char* keys[] = {"up", "over", "down", "hit"};
  for (size_t i = 0; i < states.size(); ++i) {
    const json& s = at(sym, keys[i]);
    if (s.is_null()) continue;
    array(s, keys[i], 8);
    states[i] = ButtonState{str(s[0], "state symbol"), matrixAt(s, 1), num(s[7], "alpha", 0, 1)};
    lib.uses.push_back({name, states[i]->symbol, true});
  }
  if (!states[0]) corrupt(name + ": a button needs an up state");
  lib.registrations.push_back([name, states] {
    SymbolRegistry::instance().defineClass(name, [states] {
      // The button first: it takes the instance name that create() hands on.
      auto button = std::make_shared<display::SimpleButton>();
      button->setUpState(createState(states[0]));
      button->setOverState(createState(states[1]));
      button->setDownState(createState(states[2]));
      button->setHitTestState(createState(states[3]));
      return button;
    });
  });
}

Library readLibrary(const json& doc) {
  Library lib;
  LibraryInfo& info = lib.info;
  info.name = str(at(doc, "name"), "name");
  info.root = str(at(doc, "root"), "root");
  info.width = num(at(doc, "width"), "width", 0, format::kMaxStageSide);
  info.height = num(at(doc, "height"), "height", 0, format::kMaxStageSide);
  info.frameRate = num(at(doc, "frameRate"), "frameRate", 0, format::kMaxFrameRate);
  info.backgroundColor = static_cast<uint32_t>(integer(at(doc, "background"), "background", 0, 0xFFFFFF));
  if (info.width <= 0 || info.height <= 0 || info.frameRate <= 0) corrupt("stage size or frame rate");

  std::set<std::string> soundUses;
  for (const auto& sym : array(at(doc, "symbols"), "symbols")) {
    const std::string kind = str(at(sym, "kind"), "kind");
    const std::string name = str(at(sym, "name"), "symbol name");
    // The packer names shapes and texts "$library/...", everything else as written.
    const bool internal = name.starts_with("$");
    if (internal ? name.size() < 2 : !format::isSymbolName(name)) corrupt("bad symbol name '" + name + "'");
    if (!lib.kinds.emplace(name, kind).second) corrupt("symbol '" + name + "' defined twice");
    if (kind == "shape") {
      readShape(sym, name, lib);
    } else if (kind == "text") {
      readText(sym, name, lib);
    } else if (kind == "clip") {
      readClip(sym, name, lib, soundUses);
    } else if (kind == "button") {
      readButton(sym, name, lib);
    } else if (kind == "sound") {
      auto data = bytes(at(sym, "data"), "sound data");
      lib.registrations.push_back([name, data] { media::SoundLibrary::instance().define(name, data); });
    } else {
      corrupt("unknown kind '" + kind + "'");
    }
    if (!internal) info.symbols.push_back(name);
  }
  auto kindOf = [&lib](const std::string& name) {
    auto it = lib.kinds.find(name);
    return it == lib.kinds.end() ? std::string() : it->second;
  };
  SymbolGraph graph;
  for (const auto& u : lib.uses) {
    const std::string kind = kindOf(u.to);
    if (kind.empty() || kind == "sound") corrupt("unknown symbol '" + u.to + "'");
    if (u.buttonState && kind != "shape" && kind != "clip")
      corrupt(u.from + ": a button state must be a shape or a clip, and '" + u.to + "' is a " + kind);
    // Shapes and texts hold nothing; the nesting counts clips and buttons.
    if (kind == "clip" || kind == "button") graph.add(u.from, u.to);
  }
  for (const auto& s : soundUses)
    if (kindOf(s) != "sound") corrupt("unknown sound '" + s + "'");
  const std::string rootKind = kindOf(info.root);
  if (rootKind.empty() || rootKind == "sound") corrupt("unknown root symbol '" + info.root + "'");
  if (rootKind != "clip") corrupt("the root symbol '" + info.root + "' is not a clip");
  for (const auto& problem : graph.problems(format::kMaxNesting)) corrupt(problem.message());
  return lib;
}

}  // namespace

bool LibraryLoader::isLibrary(std::span<const uint8_t> bytes) { return format::hasMagic(bytes); }

LibraryInfo LibraryLoader::load(std::span<const uint8_t> bytes) {
  std::string why;
  auto payload = format::unwrap(bytes, why);
  if (!why.empty()) throw Error("symbol library: " + why);
  Library lib = readLibrary(parsePayload(payload));
  for (auto& r : lib.registrations) r();
  return std::move(lib.info);
}

}  // namespace flash::library
