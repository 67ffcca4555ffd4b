/*
 * Parses a text script into commands and plays them against the running Player. runFile() reads
 * the file with a size limit and passes the text to runText(), which parses all of it before run()
 * carries out the first command. An Exec does the work of a run: step() switches on the command,
 * resolve() turns a dotted path into a value and centreOf() turns one into a point for the
 * pointer. A run goes on until a command fails, the game asks to exit or the script ends. The
 * hooks and the named callbacks are static, so all runners share them; run() clears only the
 * callbacks.
 */
#include "app/Replay.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Json.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Stage.h"
#include "platform/events/KeyboardEvent.h"
#include "platform/media/SoundMixer.h"
#include "platform/media/SoundTransform.h"
#include "platform/runtime/LogMask.h"
#include "platform/runtime/Player.h"
#include "platform/system/Accelerometer.h"
#include "platform/ui/Keyboard.h"
#include "platform/webview/StageWebView.h"
#include "shell/GameOpenAPI.h"

namespace mossgate::app {

using flash::Value;
using flash::display::DisplayObject;
using flash::display::DisplayObjectContainer;
using flash::events::Event;
using flash::events::KeyboardEvent;
using flash::events::Listener;
using flash::runtime::Player;
using Op = ReplayCommand::Op;

namespace {

// A function-local static exists by its first use, even if that comes from another file's static
// initialiser. It stays empty until setVarLookup() is called, and resolve() refuses Var paths
// while it is.
ReplayRunner::VarLookup& varLookup() {
  static ReplayRunner::VarLookup lookup;
  return lookup;
}

ReplayRunner::ShotWriter& shotWriter() {
  static ReplayRunner::ShotWriter writer;
  return writer;
}

// The callbacks that `command` lines handed out, by name: how often each was
// called and with what, the last time.
struct CallbackRecord {
  int calls = 0;
  flash::ValueList args;
};
// The records are shared pointers because each function handed to the game holds one as well: a
// function the game keeps beyond the clear() in run() still has a record to write to.
std::map<std::string, std::shared_ptr<CallbackRecord>>& callbacks() {
  static std::map<std::string, std::shared_ptr<CallbackRecord>> all;
  return all;
}

// The name of a callback value {"$callback": "NAME"}; "" for any other value.
std::string callbackName(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("$callback")) return {};
  const auto& name = j["$callback"];
  // A callback object may hold nothing besides the name, and an empty name counts as none, so
  // callers test the result for empty.
  return j.size() == 1 && name.is_string() ? name.get<std::string>() : std::string();
}

// Steps a drag takes from the first object to the second.
constexpr int kDragSteps = 5;
// The highest touch point a replay may name.
constexpr int64_t kMaxTouchId = 1000;
constexpr double kDefaultUntilMs = 30000;

// There is no '\n' here because parse() has already split the text at newlines. '\r' counts, so
// lines that end in CRLF trim to the same text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A '#' at the start of the line or after whitespace starts a comment.
std::string_view stripComment(std::string_view line) {
  // A '#' inside a word stays: `shot a#b.png # first` is cut at the second '#'.
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || isSpace(line[i - 1]))) return line.substr(0, i);
  return line;
}

// The offsets let parseArgs() cut a value out of the line with its inner spaces intact. The text
// is a view into that line and must not outlive it.
struct Token {
  std::string_view text;
  size_t begin, end;  // offsets in the line
};

std::vector<Token> tokenize(std::string_view line) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    if (i == line.size()) break;
    size_t b = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    out.push_back({line.substr(b, i - b), b, i});
  }
  return out;
}

// from_chars() ignores the locale, takes no leading '+' or blank, and stops at the first character
// it cannot use, so p == end demands the whole token. It does read "inf" and "nan", which
// isfinite() turns away.
bool parseDouble(std::string_view s, double& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a token is written as a number (or meant to be one): a digit
// first, or a sign or point and then a digit.
bool looksNumeric(std::string_view s) {
  if (s.empty()) return false;
  if (isDigit(s[0])) return true;
  return s.size() > 1 && (s[0] == '+' || s[0] == '-' || s[0] == '.') && isDigit(s[1]);
}

// The most characters of a token a message shows.
constexpr size_t kQuotedLength = 80;

// A token of the script as a message shows it: control characters and bytes
// that are not UTF-8 as '?', cut after kQuotedLength characters with "...".
std::string printable(std::string_view token) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < token.size(); ++shown) {
    // shown counts characters while i counts bytes. A token of exactly 80 characters ends the loop
    // before this test and gets no dots.
    if (shown == kQuotedLength) return out + "...";
    const auto b = static_cast<unsigned char>(token[i]);
    // The lead byte gives the length of a UTF-8 sequence: C2 to DF two bytes, E0 to EF three, F0
    // to F4 four, and one for the rest. A sequence that runs past the end or lacks a continuation
    // byte falls back to n = 1, so its lead byte prints as '?' and the byte after it is looked at
    // afresh.
    size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    if (i + n > token.size()) n = 1;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(token[i + k]) & 0xC0) != 0x80) n = 1;
    // C0 and C1 controls, DEL and stray bytes.
    const bool control =
        n == 1 ? (b < 0x20 || b >= 0x7F) : (b == 0xC2 && static_cast<unsigned char>(token[i + 1]) < 0xA0);
    // The C1 controls U+0080 to U+009F are well-formed two-byte sequences, C2 80 to C2 9F, so the
    // test for stray single bytes does not catch them and they have their own.
    if (control)
      out += '?';
    else
      out.append(token.substr(i, n));
    i += n;
  }
  return out;
}

std::string quote(std::string_view token) { return "'" + printable(token) + "'"; }

// Gives at least one step and keeps empty ones: "root..a" becomes "root", "" and "a", which
// checkPath() relies on to report the gap.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    steps.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return steps;
}

// Empty when the path is well formed, else what is wrong with it.
std::string checkPath(std::string_view path) {
  auto steps = splitPath(path);
  for (auto& s : steps)
    if (s.empty()) return "bad path " + quote(path) + " (empty step)";
  if (steps[0] != "root" && steps[0] != "stage" && steps[0] != "Var" && steps[0] != "SoundMixer" &&
      steps[0] != "callbacks")
    return "bad path " + quote(path) + ": it starts with root, stage, Var, SoundMixer or callbacks";
  // resolve() takes steps[1] of Var and callbacks paths without a check, so a lone first step has
  // to be refused here.
  if (steps[0] == "Var" && steps.size() < 2) return "bad path 'Var': name a variable, as in Var.NAME";
  if (steps[0] == "callbacks" && steps.size() < 2)
    return "bad path 'callbacks': name a callback, as in callbacks.NAME.calls";
  return {};
}

// Needs an entry for each verb whose arguments parseArgs() can answer with usage(), since at()
// throws on a missing key.
const std::map<std::string, std::string, std::less<>>& usages() {
  static const std::map<std::string, std::string, std::less<>> u = {
      {"wait", "wait MS"},
      {"frames", "frames N"},
      {"click", "click PATH | click X Y"},
      {"press", "press PATH | press X Y"},
      {"release", "release | release PATH | release X Y"},
      {"move", "move PATH | move X Y"},
      {"tap", "tap X Y"},
      {"drag", "drag PATH PATH"},
      {"key", "key NAME"},
      {"expect", "expect PATH VALUE"},
      {"until", "until PATH VALUE [MS]"},
      {"print", "print PATH"},
      {"shot", "shot FILE.png [screen]"},
      {"tilt", "tilt X Y Z"},
      {"touch", "touch begin|move|end ID PATH | touch begin|move|end ID X Y"},
      {"keys", "keys [+NAME|-NAME ...]"},
      {"command", "command NAME [JSON]"},
      {"webnav", "webnav URL"},
  };
  return u;
}

// Parses one line's arguments into `c`; returns what is wrong, or "".
std::string parseArgs(std::string_view line, const std::vector<Token>& t, ReplayCommand& c) {
  const std::string_view verb = t[0].text;
  const size_t n = t.size() - 1;  // arguments
  auto usage = [&] { return "usage: " + usages().at(std::string(verb)); };
  auto arg = [&](size_t i) { return t[i + 1].text; };
  // Only the form is checked. Whether the path leads anywhere is known when the command runs, as
  // the objects may not exist yet.
  auto path = [&](size_t i, std::string& into) {
    into = std::string(arg(i));
    return checkPath(into);
  };
  auto number = [&](size_t i, double& into) -> std::string {
    if (!parseDouble(arg(i), into)) return "bad number " + quote(arg(i));
    return {};
  };
  auto point = [&]() -> std::string {
    if (auto e = number(0, c.x); !e.empty()) return e;
    return number(1, c.y);
  };
  // press/release/move/click: one PATH or a point.
  auto pathOrPoint = [&](Op onPath, Op onPoint) -> std::string {
    if (n == 1) {
      c.op = onPath;
      return path(0, c.path);
    }
    if (n == 2) {
      c.op = onPoint;
      return point();
    }
    return usage();
  };

  if (verb == "wait") {
    c.op = Op::Wait;
    if (n != 1) return usage();
    if (auto e = number(0, c.ms); !e.empty()) return e;
    if (c.ms < 0) return "bad number " + quote(arg(0)) + " (negative)";
    if (c.ms > ReplayScript::kMaxMs)
      return "bad number " + quote(arg(0)) + " (at most " + std::to_string(ReplayScript::kMaxMs) +
             " ms, 24 hours, in one command)";
    return {};
  }
  if (verb == "frames") {
    c.op = Op::Frames;
    if (n != 1) return usage();
    int64_t frames = 0;
    if (!parseWholeNumber(arg(0), ReplayScript::kMaxFrames, frames))
      return "bad number " + quote(arg(0)) + " (a whole number of frames from 0 to " +
             std::to_string(ReplayScript::kMaxFrames) + ")";
    c.frames = static_cast<int>(frames);
    return {};
  }
  if (verb == "click") return pathOrPoint(Op::Click, Op::ClickAt);
  if (verb == "press") return pathOrPoint(Op::Press, Op::PressAt);
  if (verb == "release") {
    // Alone: where the pointer is.
    if (n == 0) {
      c.op = Op::ReleaseHere;
      return {};
    }
    return pathOrPoint(Op::Release, Op::ReleaseAt);
  }
  if (verb == "move") return pathOrPoint(Op::Move, Op::MoveAt);
  if (verb == "tap") {
    c.op = Op::Tap;
    if (n != 2) return usage();
    return point();
  }
  if (verb == "drag") {
    c.op = Op::Drag;
    if (n != 2) return usage();
    if (auto e = path(0, c.path); !e.empty()) return e;
    return path(1, c.path2);
  }
  if (verb == "key") {
    c.op = Op::Key;
    if (n != 1) return usage();
    c.text = std::string(arg(0));
    auto code = flash::ui::Keyboard::codeOf(c.text);
    if (!code) return "unknown key " + quote(c.text);
    c.keyCode = *code;
    return {};
  }
  if (verb == "expect" || verb == "until") {
    const bool until = verb == "until";
    c.op = until ? Op::Until : Op::Expect;
    c.ms = kDefaultUntilMs;
    if (n < 2) return usage();
    if (auto e = path(0, c.path); !e.empty()) return e;
    size_t valueEnd = line.size();
    // A number at the end of an `until` is the time limit only if something is left for the value:
    // `until root.n 5` waits for 5 with the default limit, while `until root.n 5 200` waits up to
    // 200 ms for 5.
    if (until && n >= 3 && looksNumeric(t.back().text)) {
      int64_t ms = 0;
      if (!parseWholeNumber(t.back().text, ReplayScript::kMaxMs, ms))
        return "bad time limit " + quote(t.back().text) + " (a whole number of ms from 0 to " +
               std::to_string(ReplayScript::kMaxMs) + "; a VALUE that ends in a number needs the limit after it)";
      c.ms = static_cast<double>(ms);
      valueEnd = t.back().begin;
    }
    // Cut from the line rather than joined from tokens, so the spacing inside a value survives: in
    // `expect root.t two  words` both spaces are kept.
    std::string_view value = trim(line.substr(t[1].end, valueEnd - t[1].end));
    // Two double quotes stand for the empty text. Quotes in other values are taken literally.
    c.text = value == "\"\"" ? std::string() : std::string(value);
    return {};
  }
  if (verb == "print") {
    c.op = Op::Print;
    if (n != 1) return usage();
    return path(0, c.path);
  }
  if (verb == "shot") {
    c.op = Op::Shot;
    if (n != 1 && !(n == 2 && arg(1) == "screen")) return usage();
    c.text = std::string(arg(0));
    c.wholeScreen = n == 2;
    if (c.text.size() <= 4 || c.text.compare(c.text.size() - 4, 4, ".png") != 0)
      return "shot: the file name must end in .png";
    return {};
  }
  if (verb == "tilt") {
    c.op = Op::Tilt;
    if (n != 3) return usage();
    if (auto e = point(); !e.empty()) return e;
    return number(2, c.z);
  }
  if (verb == "touch") {
    if (n != 3 && n != 4) return usage();
    c.text = std::string(arg(0));
    if (c.text != "begin" && c.text != "move" && c.text != "end") return usage();
    int64_t id = 0;
    if (!parseWholeNumber(arg(1), kMaxTouchId, id))
      return "bad touch point " + quote(arg(1)) + " (a whole number from 0 to " + std::to_string(kMaxTouchId) + ")";
    c.touchId = static_cast<int>(id);
    if (n == 3) {
      c.op = Op::Touch;
      return path(2, c.path);
    }
    c.op = Op::TouchAt;
    if (auto e = number(2, c.x); !e.empty()) return e;
    return number(3, c.y);
  }
  if (verb == "keys") {
    c.op = Op::Keys;
    for (size_t i = 0; i < n; ++i) {
      if (arg(i).size() < 2 || (arg(i)[0] != '+' && arg(i)[0] != '-'))
        return "bad key event " + quote(arg(i)) + " (+NAME for a KEY_DOWN, -NAME for a KEY_UP)";
      // The names are not looked up. They are joined with single spaces, the form in which step()
      // joins the recorded events, so the two texts can be compared directly.
      c.text += (i ? " " : "") + std::string(arg(i));
    }
    return {};
  }
  if (verb == "command") {
    c.op = Op::Command;
    if (n < 1) return usage();
    c.text = std::string(arg(0));
    // Everything after the name is taken from the line, not from the tokens, so that spaces inside
    // JSON strings survive.
    c.json = std::string(trim(line.substr(t[1].end)));
    if (!c.json.empty()) {
      // Kept as text: each run makes fresh values from it.
      std::string error;
      const auto checked = flash::json::read(c.json, &error);
      // "... are not JSON: ...", "... are nested too deeply ...".
      if (!checked) return "command: the parameters are " + error;
      // Only top-level parameters can become callbacks. An object with "$callback" nested deeper
      // is passed on as plain data.
      if (checked->is_object())
        for (const auto& [key, v] : checked->items())
          if (v.is_object() && v.contains("$callback") && callbackName(v).empty())
            return "command: " + key + ": a callback is written {\"$callback\": \"NAME\"}";
    }
    return {};
  }
  if (verb == "webnav") {
    c.op = Op::WebNav;
    if (n != 1) return usage();
    c.text = std::string(arg(0));
    return {};
  }
  return "unknown command " + quote(verb);
}

// A value in a message: whatever would act on the terminal escaped.
std::string told(std::string_view text) { return flash::runtime::escapeControls(text); }

// A throw from the conversion becomes the text itself, so a comparison has something to compare
// and a message can still be printed.
std::string show(const Value& v) {
  try {
    return v.toString();
  } catch (const std::exception& e) {
    return std::string("<cannot convert: ") + e.what() + ">";
  }
}

}  // namespace

// The digit test comes first because from_chars() would take a leading '-'. A number too large for
// int64_t gives an error code and is refused like one above max. Leading zeros pass, so "007" is
// 7. out is written only on success.
bool parseWholeNumber(std::string_view text, int64_t max, int64_t& out) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isDigit(c)) return false;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || p != end || value > max) return false;
  out = value;
  return true;
}

// All or nothing: on the first bad line the commands gathered so far are dropped, and error gets
// the script's name, the line number and the reason.
bool ReplayScript::parse(std::string_view text, std::string name, std::string& error) {
  name_ = std::move(name);
  commands_.clear();
  int lineNo = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    // Counted before blank and comment lines are skipped, so the numbers in messages match those
    // of a text editor.
    ++lineNo;
    std::string_view line = trim(stripComment(raw));
    if (line.empty()) continue;
    auto tokens = tokenize(line);
    ReplayCommand c;
    c.line = lineNo;
    if (std::string e = parseArgs(line, tokens, c); !e.empty()) {
      error = name_ + ":" + std::to_string(lineNo) + ": " + e;
      commands_.clear();
      return false;
    }
    // The command holds its own strings, while the line and its tokens are views into the caller's
    // buffer, so the script can outlive that text.
    commands_.push_back(std::move(c));
  }
  return true;
}

void ReplayRunner::setVarLookup(VarLookup lookup) { varLookup() = std::move(lookup); }
void ReplayRunner::setShotWriter(ShotWriter writer) { shotWriter() = std::move(writer); }

ReplayRunner::ReplayRunner(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

int ReplayRunner::runFile(const std::string& path) {
  auto refuse = [&](const std::string& why) {
    err_ << flash::runtime::escapeControls("mossgate: " + path + ": cannot read the replay file: " + why) << "\n";
    return kError;
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return refuse("no such file");
  if (std::filesystem::is_directory(status)) return refuse("it is a directory");
  const std::string tooLarge = "it is too large (more than " + std::to_string(kMaxFileBytes >> 20) + " MiB)";
  // An early answer for regular files, before anything is read. The loop below enforces the same
  // limit on what really arrives.
  if (std::filesystem::is_regular_file(status)) {
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes) return refuse(tooLarge);
  }
  // Read with a bound whatever the file is: a device or a pipe may not end.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  // errno was cleared just before the open, so a nonzero value here comes from it; the stream
  // itself gives no reason.
  if (!in) return refuse(errno ? std::strerror(errno) : "cannot open it");
  std::string text;
  char chunk[65536];
  // The last piece is usually short: read() then fails, but gcount() still tells how many bytes
  // arrived, so they are kept. The read after that delivers 0 bytes and ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return refuse(tooLarge);
  }
  if (in.bad()) return refuse("read error");
  return runText(text, path);
}

int ReplayRunner::runText(std::string_view text, const std::string& name) {
  ReplayScript script;
  std::string error;
  if (!script.parse(text, name, error)) {
    err_ << flash::runtime::escapeControls(error) << "\n";
    return kError;
  }
  return run(script);
}

// The run of one script: resolves paths and carries out commands.
struct ReplayRunner::Exec {
  ReplayRunner& r;
  const ReplayScript& script;
  // Set by run() before each step(); fail(), holds() and mismatch() read it.
  const ReplayCommand* cmd = nullptr;

  // What a path reads as: a value, or why it does not resolve.
  struct Resolved {
    // why is filled only when this is false. An undefined value with ok set is a valid result, so
    // callers that need an object have to test for it.
    bool ok = false;
    Value value;
    std::string why;
  };

  // The key events that reached the stage since the last `keys`.
  std::vector<std::string> keyEvents;

  static Player& player() { return Player::instance(); }
  static bool exited() { return player().exitRequested().has_value(); }

  // Prints "NAME:LINE: message" to the error stream and gives the status.
  // What the message quotes from the script or the game is escaped where
  // it is put in (told()).
  int fail(int status, const std::string& message) {
    r.err_ << script.name() << ":" << cmd->line << ": " << message << "\n";
    return status;
  }

  static Resolved resolve(const std::string& path) {
    // Walks the path from left to right: the first step chooses the starting value, and each later
    // one is a child or a property of the value before it. reached keeps the part already walked,
    // for the messages. "root.box.x" starts at the root, takes its child box and then reads x from
    // that.
    auto steps = splitPath(path);
    Value cur;
    size_t i = 1;
    std::string reached = steps[0];
    if (steps[0] == "root") {
      auto root = player().root();
      if (!root) return {false, {}, "there is no root on the stage"};
      cur = Value(root);
    } else if (steps[0] == "stage") {
      cur = Value(player().stage());
    } else if (steps[0] == "SoundMixer") {
      // Built for this read with soundTransform as its single property, so a path can go on
      // through it like through other objects.
      cur = Value::object({{"soundTransform", Value(flash::media::SoundMixer::soundTransform())}});
    } else if (steps[0] == "callbacks") {
      auto it = callbacks().find(steps[1]);
      if (it == callbacks().end()) return {false, {}, "no command was given the callback " + quote(steps[1])};
      cur = Value::object({{"calls", Value(it->second->calls)}, {"args", Value::array(it->second->args)}});
      reached += "." + steps[1];
      i = 2;
    } else {
      auto& lookup = varLookup();
      if (!lookup) return {false, {}, "the game state (Var) is not available"};
      try {
        cur = lookup(steps[1]);
      } catch (const std::exception& e) {
        return {false, {}, "reading Var." + steps[1] + " failed: " + e.what()};
      }
      reached += "." + steps[1];
      i = 2;
    }
    for (; i < steps.size(); ++i) {
      const std::string& step = steps[i];
      // Null or undefined is an error only when the path goes on below it. As the last step it is
      // a result like others, which a script can expect or print.
      if (cur.isNullish()) return {false, {}, reached + " is " + show(cur)};
      if (!cur.isObject() && !cur.isArray())
        return {false, {}, reached + " is a " + cur.typeOf() + " (" + show(cur) + "), which has no '" + step + "'"};
      if (auto child = childOf(cur, step)) {
        cur = Value(child);
      } else {
        try {
          cur = cur.get(step);
        } catch (const std::exception& e) {
          return {false, {}, "reading " + reached + "." + step + " failed: " + e.what()};
        }
      }
      reached += "." + step;
    }
    return {true, cur, {}};
  }

  // A container's child of that name comes before a property of the name.
  // On the stage, what native extensions show over it (an ad, a dialog)
  // counts too: of several of one name, the one on top, which the player sees.
  static std::shared_ptr<DisplayObject> childOf(const Value& v, const std::string& name) {
    auto container = v.as<DisplayObjectContainer>();
    if (!container) return nullptr;
    if (auto child = container->getChildByName(name)) return child;
    auto* stage = dynamic_cast<flash::display::Stage*>(container.get());
    if (!stage || !stage->nativeLayerRaw()) return nullptr;
    const auto* layer = stage->nativeLayerRaw();
    for (int i = layer->numChildren() - 1; i >= 0; --i)
      if (auto child = layer->getChildAt(i); child->name() == name) return child;
    return nullptr;
  }

  // The stage point at the centre of the object at `path`; an error status
  // when it does not resolve or is not visible on the stage.
  int centreOf(const std::string& path, double& x, double& y) {
    Resolved res = resolve(path);
    if (!res.ok) return fail(kError, printable(path) + " does not resolve: " + res.why);
    // A missing object reads as undefined: for a pointer that is nothing to aim at.
    if (res.value.isNullish())
      return fail(kError, printable(path) + " does not resolve: it is " + told(show(res.value)));
    auto object = res.value.as<DisplayObject>();
    if (!object)
      return fail(kError, printable(path) + " is not a display object (it is " + told(show(res.value)) + ")");
    auto stage = player().stage();
    const auto* on = object->stageRaw();
    // The object has to hang from the stage itself or from the separate layer that native
    // extensions draw on.
    if (!on || (on != stage.get() && on != stage->nativeLayerRaw()))
      return fail(kError, printable(path) + " is not visible on the stage (not on the stage)");
    // An invisible ancestor hides the object too, so the whole parent chain is checked and the
    // message names the one that is hidden. Only the visible flags count, not transparency or what
    // lies on top.
    for (DisplayObject* d = object.get(); d; d = d->parentRaw())
      if (!d->visible())
        return fail(kError, printable(path) + " is not visible on the stage (" +
                                (d == object.get() ? std::string("it") : show(Value(d->sharedAs<DisplayObject>()))) +
                                " has visible=false)");
    // The bounds are asked for in the stage's coordinates, so the point is the middle of the box
    // around the object there: x 100 and width 40 give 120.
    auto bounds = object->getBounds(stage.get());
    x = bounds.x + bounds.width / 2;
    y = bounds.y + bounds.height / 2;
    return kPassed;
  }

  // One frame, unless the game is leaving.
  static void frame() {
    if (!exited()) player().runFrames(1);
  }
  // An input event, unless the game is leaving.
  template <class F>
  static void input(F&& f) {
    if (!exited()) f();
  }

  // The frame in between lets the game react to the press before the release comes. Each half asks
  // again whether the game is leaving, since the press may have brought that about.
  static void pressRelease(double x, double y) {
    input([&] { player().mouseDown(x, y); });
    frame();
    input([&] { player().mouseUp(x, y); });
    frame();
  }

  // Compares the value at the command's path; `actual` gets what was found.
  bool holds(std::string& actual) {
    // An unresolved path counts as not holding yet, so `until` can wait for objects that do not
    // exist so far, where `expect` fails on them at once.
    Resolved res = resolve(cmd->path);
    actual = res.ok ? show(res.value) : "<does not resolve: " + res.why + ">";
    return res.ok && actual == cmd->text;
  }

  int mismatch(const std::string& what, const std::string& actual) {
    // kFailed marks a value that differs from the expected one; a command that cannot be carried
    // out gives kError instead.
    return fail(kFailed,
                what + ": " + printable(cmd->path) + "\n  expected: " + told(cmd->text) +
                    "\n  actual:   " + told(actual));
  }

  // Carries out the current command; -1 to go on, else the exit status.
  int step() {
    const ReplayCommand& c = *cmd;
    double x = 0, y = 0;
    switch (c.op) {
      case Op::Wait:
        player().advance(c.ms);
        break;
      case Op::Frames:
        player().runFrames(c.frames);
        break;
      case Op::Click:
      case Op::Press:
      case Op::Release:
      case Op::Move:
        // The point is computed once, before the first event. If the press makes the object move,
        // a click is still released at the old point.
        if (int s = centreOf(c.path, x, y); s != kPassed) return s;
        if (c.op == Op::Click) pressRelease(x, y);
        if (c.op == Op::Press) player().mouseDown(x, y);
        if (c.op == Op::Release) player().mouseUp(x, y);
        if (c.op == Op::Move) player().mouseMove(x, y);
        break;
      case Op::ClickAt:
        pressRelease(c.x, c.y);
        break;
      case Op::PressAt:
        player().mouseDown(c.x, c.y);
        break;
      case Op::ReleaseAt:
        player().mouseUp(c.x, c.y);
        break;
      case Op::ReleaseHere:
        player().mouseUp(player().stage()->pointerX(), player().stage()->pointerY());
        break;
      case Op::MoveAt:
        player().mouseMove(c.x, c.y);
        break;
      case Op::Tap:
        input([&] { player().touchBegin(0, c.x, c.y); });
        frame();
        input([&] { player().touchEnd(0, c.x, c.y); });
        frame();
        break;
      case Op::Drag: {
        double x2 = 0, y2 = 0;
        // Both ends are resolved before the press, so a bad second path fails without leaving the
        // button down. The target is where the second object stood at the start, even if it moves
        // during the drag.
        if (int s = centreOf(c.path, x, y); s != kPassed) return s;
        if (int s = centreOf(c.path2, x2, y2); s != kPassed) return s;
        player().mouseDown(x, y);
        for (int i = 1; i <= kDragSteps; ++i) {
          // i starts at 1, so t runs 0.2, 0.4 and so on to 1 and the last move lands on the
          // target: from x 100 to 200 the moves go to 120, 140, 160, 180 and 200.
          double t = static_cast<double>(i) / kDragSteps;
          input([&] { player().mouseMove(x + (x2 - x) * t, y + (y2 - y) * t); });
          frame();
        }
        input([&] { player().mouseUp(x2, y2); });
        frame();
        break;
      }
      case Op::Key:
        player().keyDown(c.keyCode);
        frame();
        input([&] { player().keyUp(c.keyCode); });
        frame();
        break;
      case Op::Expect: {
        Resolved res = resolve(c.path);
        if (!res.ok) return fail(kError, printable(c.path) + " does not resolve: " + res.why);
        std::string actual = show(res.value);
        // The comparison is between texts: an expected 1.0 does not match a value that prints as
        // 1.
        if (actual != c.text) return mismatch("expect failed", actual);
        break;
      }
      case Op::Until: {
        const double start = player().now();
        std::string actual;
        // The value is tested before the first frame, so one that already holds costs no time, and
        // before the limit, so one that becomes right in the last frame still counts. With a limit
        // of 0 it is looked at once.
        while (!holds(actual)) {
          // A game that is leaving ends the wait without a failure; run() then reports the exit
          // code.
          if (exited()) return -1;
          if (player().now() - start >= c.ms) {
            std::ostringstream what;
            what << "until gave up after " << c.ms << " ms";
            return mismatch(what.str(), actual);
          }
          player().runFrames(1);
        }
        break;
      }
      case Op::Print: {
        Resolved res = resolve(c.path);
        if (!res.ok) return fail(kError, printable(c.path) + " does not resolve: " + res.why);
        r.out_ << c.path << " = " << show(res.value) << "\n";
        break;
      }
      case Op::Shot: {
        auto& writer = shotWriter();
        if (!writer) return fail(kError, "shot: rendering is not available in this build");
        if (std::string e = writer(c.text, c.wholeScreen); !e.empty())
          return fail(kError, "shot " + printable(c.text) + ": " + e);
        break;
      }
      case Op::Tilt:
        flash::sensors::Accelerometer::setReading(c.x, c.y, c.z);
        break;
      case Op::Touch:
      case Op::TouchAt:
        if (c.op == Op::Touch) {
          if (int st = centreOf(c.path, x, y); st != kPassed) return st;
        } else {
          x = c.x;
          y = c.y;
        }
        if (c.text == "begin") player().touchBegin(c.touchId, x, y);
        if (c.text == "move") player().touchMove(c.touchId, x, y);
        if (c.text == "end") player().touchEnd(c.touchId, x, y);
        break;
      case Op::Keys: {
        std::string actual;
        for (auto& k : keyEvents) actual += (actual.empty() ? "" : " ") + k;
        // Cleared even when the comparison below fails, so each `keys` covers just the events
        // since the one before it. Without arguments it demands that there were none.
        keyEvents.clear();
        if (actual != c.text)
          return fail(kFailed, "keys failed\n  expected: " + (c.text.empty() ? "(none)" : told(c.text)) +
                                   "\n  actual:   " + (actual.empty() ? "(none)" : told(actual)));
        break;
      }
      case Op::Command: {
        // The shell installs the interface a frame or two after the start:
        // until then the command waits, as `until` does.
        Value method;
        const double start = player().now();
        for (;;) {
          // The root and the method are looked up afresh on each round, since the frame run in
          // between can change either.
          auto root = player().root();
          if (!root) return fail(kError, "command: there is no root on the stage");
          method = root->getProperty(quillhaven::core::GameOpenAPI::METHOD_NAME);
          if (method.isFunction()) break;
          if (exited()) return -1;
          if (player().now() - start >= kDefaultUntilMs) {
            std::ostringstream what;
            what << "command: the game-to-shell interface is not there after " << kDefaultUntilMs
                 << " ms (the shell has not started it)";
            return fail(kError, what.str());
          }
          player().runFrames(1);
        }
        // A parameter {"$callback": "NAME"} is a function that counts its
        // calls (callbacks.NAME.calls) and keeps their arguments.
        // Read when the script was: the parameters are JSON and not too deep.
        nlohmann::json parsed = c.json.empty() ? nlohmann::json(nullptr) : flash::json::read(c.json).value();
        // The callback entries are collected first and erased afterwards, because erasing while
        // iterating would invalidate the iterator. fromJson() then converts plain data only, and
        // the entries come back below as functions under the same keys.
        std::vector<std::pair<std::string, std::string>> handed;
        if (parsed.is_object())
          for (const auto& [key, v] : parsed.items())
            if (auto name = callbackName(v); !name.empty()) handed.emplace_back(key, name);
        for (const auto& [key, name] : handed) parsed.erase(key);
        Value params = c.json.empty() ? Value::null() : flash::json::fromJson(parsed);
        for (const auto& [key, name] : handed) {
          auto& record = callbacks()[name];
          // A name already used in this run keeps its record, so callbacks.NAME.calls adds up over
          // several commands.
          if (!record) record = std::make_shared<CallbackRecord>();
          std::shared_ptr<CallbackRecord> into = record;
          params.set(key, Value::function(name, [into](const flash::ValueList& args) {
                       ++into->calls;
                       into->args = args;
                       return Value();
                     }));
        }
        Value result = method.call({Value(c.text), params});
        r.out_ << c.text << " = " << show(result) << "\n";
        break;
      }
      case Op::WebNav: {
        auto* view = flash::media::StageWebView::topView();
        if (!view || view->stage() != player().stage()) return fail(kError, "webnav: no web view is open");
        view->navigate(c.text);
        frame();
        break;
      }
    }
    return -1;
  }
};

namespace {
// A key event as `keys` writes it.
std::string keyToken(const KeyboardEvent& e, const flash::display::Stage* stage) {
  std::string out = e.type() == KeyboardEvent::KEY_DOWN ? "+" : "-";
  auto name = flash::ui::Keyboard::nameOf(e.keyCode);
  out += name ? *name : "#" + std::to_string(e.keyCode);
  // True for an event in its plain form: character and location codes equal to the key code,
  // bubbling, cancelable and without modifiers. Such an event is written as the sign and the name
  // alone, and others list their fields. A nameless key code 7 pressed with shift, with character
  // and location 0, gives "+#7{char=0,location=0,shift}" if it bubbles and is cancelable.
  const bool madeUp = e.charCode == e.keyCode && e.keyLocation == e.keyCode && e.bubbles() && e.cancelable() &&
                      !e.ctrlKey && !e.altKey && !e.shiftKey;
  if (!madeUp) {
    out += "{char=" + std::to_string(e.charCode) + ",location=" + std::to_string(e.keyLocation);
    if (e.ctrlKey) out += ",ctrl";
    if (e.altKey) out += ",alt";
    if (e.shiftKey) out += ",shift";
    if (!e.bubbles()) out += ",nobubble";
    if (!e.cancelable()) out += ",nocancel";
    out += "}";
  }
  // An event dispatched on another display object gets "@" and that object's name, which tells it
  // from one aimed at the stage.
  if (e.target() != stage)
    if (auto* from = dynamic_cast<DisplayObject*>(e.target())) out += "@" + from->name();
  return out;
}

// Listens for the key events that reach the stage while a script runs.
struct KeyWatch {
  std::shared_ptr<flash::display::Stage> stage;
  Listener listener;
  // The destructor takes the listeners off again on each way out of run(). The vector is captured
  // by reference, so it has to outlive the watch.
  explicit KeyWatch(std::vector<std::string>& into) : stage(Player::instance().stage()) {
    if (!stage) return;
    const auto* raw = stage.get();
    listener = Listener::fromFunction(
        [&into, raw](Event& e) { into.push_back(keyToken(static_cast<KeyboardEvent&>(e), raw)); });
    // The highest priority puts this ahead of the stage's other listeners, so an event is recorded
    // even if one of those stops it.
    stage->addEventListener(KeyboardEvent::KEY_DOWN, listener, false, std::numeric_limits<int32_t>::max());
    stage->addEventListener(KeyboardEvent::KEY_UP, listener, false, std::numeric_limits<int32_t>::max());
  }
  ~KeyWatch() {
    if (!stage) return;
    stage->removeEventListener(KeyboardEvent::KEY_DOWN, listener);
    stage->removeEventListener(KeyboardEvent::KEY_UP, listener);
  }
};
}  // namespace

int ReplayRunner::run(const ReplayScript& script) {
  callbacks().clear();
  Exec exec{*this, script, nullptr, {}};
  // Declared after exec so that it is destroyed first, while keyEvents still exists.
  KeyWatch watch(exec.keyEvents);
  for (const ReplayCommand& c : script.commands()) {
    if (Exec::exited()) break;
    exec.cmd = &c;
    int status = -1;
    // An exception from the game or the runtime becomes a kError status with the line of the
    // command that caused it, and ends the run like other failures.
    try {
      status = exec.step();
    } catch (const std::exception& e) {
      status = exec.fail(kError, std::string("the command failed: ") + e.what());
    } catch (...) {
      status = exec.fail(kError, "the command failed");
    }
    if (status >= 0) return status;
  }
  // Reached only when no command has failed, so a failure takes precedence over the game's own
  // exit code. An exit requested by the last command is reported here too.
  if (auto code = Player::instance().exitRequested()) {
    out_ << "exit " << *code << "\n";
    return *code;
  }
  return kPassed;
}

}  // namespace mossgate::app
