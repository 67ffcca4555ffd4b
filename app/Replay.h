#pragma once
// Replays: scripted input and checks against the running game, one command a
// line. The runner drives the runtime (Player) on its virtual clock, so a
// replay gives the same result on every run.
//
//   # comment (a '#' at the start of a line or after whitespace)
//   wait MS               run the clock MS ms; frames come at the stage's rate
//   frames N              run N frames (a whole number)
//   click PATH            pointer to the centre of the object's bounds on the
//                         stage: press, one frame, release, one frame
//   press|release|move PATH     one pointer event at the object's centre
//   press|release|move X Y      the same at a stage point
//   tap X Y               a touch at a stage point: begin, one frame, end, one
//                         frame (the primary touch brings the mouse events too)
//   click X Y             as tap, with the mouse
//   drag PATH PATH        press on the first, move in 5 one-frame steps to the
//                         centre of the second, release, one frame
//   key NAME              a Keyboard constant (BACK, ESCAPE, LEFT, A …): key
//                         down, one frame, key up, one frame
//   expect PATH VALUE     String(value at PATH) == VALUE
//   until PATH VALUE [MS] run frames until the expect holds, at most MS ms of
//                         clock time (a whole number; default 30000)
//   print PATH            prints "PATH = value"
//   shot FILE.png         a picture of the stage at its own size (the file
//                         relative to the current directory)
//   shot FILE.png screen  the device's whole screen at its pixel size, as the
//                         window shows it (letterbox bars and scaling)
//   tilt X Y Z            the device's acceleration in g from now on; the
//                         accelerometer's next updates carry it
//   touch begin|move|end ID PATH | touch begin|move|end ID X Y
//                         one event of touch point ID (a whole number) at
//                         the object's centre or a stage point; points held
//                         at once make multi-touch (the first down is also
//                         the mouse)
//   keys [+NAME|-NAME ...]
//                         the key events that reached the stage since the
//                         run started or the last `keys`, in order: +NAME a
//                         KEY_DOWN, -NAME a KEY_UP (NAME a Keyboard constant,
//                         or #CODE). An event made up by the shell (char
//                         code, key code and location all the key's code,
//                         bubbling, cancellable, no modifier key) is written
//                         so; any other adds {char=C,location=L,...}. One
//                         that bubbled up from a display object adds @ and
//                         that object's name: `keys +SPACE -SPACE +LEFT@LEFT`
//   command NAME [JSON]   sends one command of the game-to-shell interface
//                         as the game's clips do (the hidden method of the
//                         root clip), with the JSON value as its parameters
//                         (none: null), and prints "NAME = result"; a
//                         parameter written {"$callback": "NAME"} is handed
//                         over as a function, whose calls the path
//                         callbacks.NAME counts (`calls`, and the `args` of
//                         the last one). Before the shell has installed the
//                         interface (its first frames) the command runs
//                         frames until it has, at most 30000 ms, as `until`
//                         does
//   webnav URL            the open web view follows URL (whole, or relative
//                         to its page) as a link on the page would, then one
//                         frame; the view is stage.webView, reading
//                         `location`, `title`, `loading` and `error`, its
//                         links stage.webView.link0 …
//
// One command runs the clock at most 24 hours (kMaxMs: wait MS, until's MS)
// or kMaxFrames frames; a larger number is a bad line.
//
// VALUE is the rest of the line without its surrounding whitespace; `""`
// stands for the empty text. For `until`, a last token written as a number
// (a digit first, or a sign or point and then a digit) is the time limit when
// the line has at least three tokens after the command (PATH, some VALUE,
// MS), and must then be a whole number of ms in range: `until root.a x 12x`,
// `until root.a x -5` and `until root.a x 1e400` are bad lines. So
// `until root.clicks 3` waits for "3", `until root.title Act 2` waits 2 ms
// for "Act", and a value that ends in a number takes the limit after it:
// `until root.title Act 2 30000` waits for "Act 2", `until root.x at -5 30000`
// for "at -5".
//
// PATH is dot-separated and starts at `root` (the main timeline), `stage`,
// `Var` (the game's state record), `SoundMixer` (SoundMixer.soundTransform.
// volume is 0 while the game is muted) or `callbacks` (above). Each step is a child of that name when the
// current object is a container that has one, otherwise a property by name
// (registered properties, dynamic variables, timeline children); on the
// stage also what the native extensions show over it (stage.nativeDialog,
// stage.adOverlay), the topmost of several of one name. Arrays take
// `length` and indexes. A step on anything that is not an object or array
// means the path does not resolve; so does a null or undefined before the
// last step. Undefined at the last step is a value ("undefined").
//
// expect, print and the pointer commands need their path to resolve (for a
// pointer, to an object: undefined will not do); until keeps waiting for it.
// A pointer command's object must be on the stage and visible, it and all
// its parents; the events go to whatever is under the point, as for a user.
//
// The whole file is checked before anything runs. Exit status: 0 when the
// script ran through, 1 at the first failed expect/until, 2 for a bad line,
// a path that does not resolve, an object not visible on the stage or a
// missing feature, each reported as "FILE:LINE: message". Messages show at
// most 80 characters of a token of the script, control characters as '?'.
// When the game exits by itself the run stops there, prints "exit CODE" and
// returns that code.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Value.h"

namespace mossgate::app {

// One line of a replay, checked and converted.
struct ReplayCommand {
  enum class Op {
    Wait, Frames, Click, Press, Release, Move, Drag, ClickAt, PressAt, ReleaseAt, MoveAt, Tap, Key,
    Expect, Until, Print, Shot, Tilt, Touch, TouchAt, Keys, Command, WebNav, ReleaseHere
  };
  Op op = Op::Wait;
  int line = 0;
  std::string path;    // the object or value the command is about
  std::string path2;   // drag: where to
  double x = 0, y = 0;  // a stage point; tilt: acceleration (with z)
  double z = 0;
  double ms = 0;       // wait, until
  int frames = 0;
  unsigned keyCode = 0;
  int touchId = 0;     // touch: the touch point
  std::string text;    // expect/until: the value; key: the name; shot: the file;
                       // touch: begin, move or end; keys: the events expected;
                       // command: the name; webnav: the address
  std::string json;    // command: the parameters as JSON text ("" for none)
  bool wholeScreen = false;  // shot: the device's screen rather than the stage
};

// A whole number written in decimal digits only (no sign, point or exponent)
// from 0 to `max`; false, leaving `out` alone, for anything else.
bool parseWholeNumber(std::string_view text, int64_t max, int64_t& out);

// A parsed replay.
class ReplayScript {
 public:
  // The most one command may run: 24 hours of clock time, or as many frames
  // as 24 hours hold at 60 frames a second.
  static constexpr int64_t kMaxMs = int64_t{24} * 3600 * 1000;
  static constexpr int64_t kMaxFrames = int64_t{24} * 3600 * 60;

  // Parses `text`; `name` is used in messages. On a bad line returns false
  // and sets `error` to "NAME:LINE: what is wrong".
  bool parse(std::string_view text, std::string name, std::string& error);
  const std::string& name() const { return name_; }
  size_t size() const { return commands_.size(); }
  const std::vector<ReplayCommand>& commands() const { return commands_; }

 private:
  std::string name_;
  std::vector<ReplayCommand> commands_;
};

class ReplayRunner {
 public:
  // Exit statuses of a run (besides the game's own exit code).
  static constexpr int kPassed = 0;
  static constexpr int kFailed = 1;
  static constexpr int kError = 2;

  // The game's state record behind `Var.NAME`: the value of the top-level
  // name (undefined for a name it does not have). Unset: `Var` paths do not
  // resolve.
  using VarLookup = std::function<flash::Value(std::string_view name)>;
  static void setVarLookup(VarLookup lookup);

  // Writes a picture of the stage (or, with `wholeScreen`, of the device's
  // screen) to `file`; returns "" on success or what went wrong. Unset:
  // `shot` fails as not available.
  using ShotWriter = std::function<std::string(const std::string& file, bool wholeScreen)>;
  static void setShotWriter(ShotWriter writer);

  // `out` gets print output and "exit CODE"; `err` the failures and errors.
  ReplayRunner(std::ostream& out, std::ostream& err);

  // A replay file is read up to this size; a larger one (or an endless
  // stream such as /dev/zero) is refused before anything runs.
  static constexpr size_t kMaxFileBytes = size_t{16} << 20;

  // Runs against the current Player, whose root is already on the stage.
  // A file that cannot be read is refused ("mossgate: FILE: ...", kError).
  int runFile(const std::string& path);
  int runText(std::string_view text, const std::string& name = "<replay>");
  int run(const ReplayScript& script);

 private:
  struct Exec;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace mossgate::app
