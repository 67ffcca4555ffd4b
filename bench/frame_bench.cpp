// The game's own frames, timed against a floor measured in the same run:
// a full-frame SOURCE paint (one copy of a whole picture) of the same size.
// Every time is reported as "x_floor", its ratio to that floor, so that a
// busy machine slows both alike.
//
//   SteadyRoomFrame   the first room drawn whole (bitmap cache warm)
//   ClockFrame        the clock's text changes: the redraw of what changed
//   HoverGlowFrame    a navigation button gains or loses its glow: likewise
//   FirstVisit        each scene drawn whole the first time (cache empty);
//                     the worst scene and the median
//   WholeGameFrames   the whole-game replay with the window's drawing at 2x:
//                     the worst drawing and the 99th percentile on the
//                     script thread (new art is made on worker threads while
//                     the picture waits: the longest wait)
//   HeadlessReplay    the whole-game replay headless (the program, as a
//                     separate process): its speed-up over real time
//   StartUp           the program headless to its first frame
//
// Scales: 1x (700 x 480), 2x (1400 x 960) and ipad-retina (2048 x 1536).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/GameStartup.h"
#include "app/Options.h"
#include "app/Replay.h"
#include "game/MainTimeline.h"
#include "game/Var.h"
#include "platform/backend/DamageTracker.h"
#include "platform/backend/Renderer.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/text/TextField.h"
#include "shell/GameInfo.h"
#include "shell/GameResourceManager.h"

using flash::backend::DamageTracker;
using flash::backend::PixelRect;
using flash::backend::Renderer;
using flash::runtime::Player;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Screen {
  const char* name;
  int width, height;
};
const Screen kScreens[] = {{"1x", 700, 480}, {"2x", 1400, 960}, {"ipad-retina", 2048, 1536}};

class Picture {
 public:
  Picture(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Picture() { cairo_surface_destroy(surface_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  cairo_surface_t* surface() const { return surface_; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

 private:
  cairo_surface_t* surface_;
};

// The floor: the median of many copies of a whole w x h picture.
double floorMs(int w, int h) {
  Picture from(w, h), to(w, h);
  // Pixels that are not all alike, so that nothing is skipped as clear.
  cairo_surface_flush(from.surface());
  unsigned char* px = cairo_image_surface_get_data(from.surface());
  for (size_t i = 0; i < size_t(cairo_image_surface_get_stride(from.surface())) * size_t(h); ++i)
    px[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
  cairo_surface_mark_dirty(from.surface());
  cairo_t* cr = cairo_create(to.surface());
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    auto t = Clock::now();
    cairo_set_source_surface(cr, from.surface(), 0, 0);
    cairo_paint(cr);
    cairo_surface_flush(to.surface());
    times.push_back(msSince(t));
  }
  cairo_destroy(cr);
  std::nth_element(times.begin(), times.begin() + 100, times.end());
  return times[100];
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The game, started once for the whole run, as the program starts it.
struct Game {
  static Game& get() {
    static Game g;
    return g;
  }
  Game() { restart(); }
  // A fresh start of the game, as a new run of the program.
  void restart() {
    options.dataDir = (std::filesystem::temp_directory_path() / "mossgate-frame-bench").string();
    std::filesystem::remove_all(options.dataDir);
    quillhaven::core::GameInfo::reset();
    quillhaven::core::GameResourceManager::reset();
    Mossgate_fla::Var::resetVar();
    flash::display::SymbolRegistry::instance().clear();
    profile.apply();
    mossgate::app::startMovie(Player::instance(), profile, options);
    inRoom = false;
    mossgate::app::ReplayRunner::setVarLookup([](std::string_view n) { return Mossgate_fla::Var::get(n); });
    mossgate::app::ReplayRunner::setShotWriter([](const std::string&, bool) { return std::string(); });
  }
  // Runs replay lines; false when they fail.
  bool run(const std::string& text) {
    std::ostringstream out, err;
    mossgate::app::ReplayRunner runner(out, err);
    return runner.runText(text, "bench") == 0;
  }
  void toRoom() {
    if (inRoom) return;
    inRoom = run(
        "until root.currentLabel start 20000\n"
        "until root.playbtn.visible true 20000\n"
        "click root.playbtn\n"
        "until root.currentLabel inst\n"
        "wait 800\n"
        "click root.nextbtn\n"
        "until root.currentLabel p1\n"
        "wait 1500\n");
  }
  flash::display::Stage& stage() { return *Player::instance().stage(); }
  void screen(const Screen& s) { stage().setScreenSize(s.width, s.height); }

  mossgate::app::Options options;
  flash::system::DeviceProfile profile = flash::system::DeviceProfile::named("desktop", "en");
  bool inRoom = false;
};

void report(benchmark::State& state, double ms, double floor) {
  state.counters["ms"] = ms;
  state.counters["floor_ms"] = floor;
  state.counters["x_floor"] = ms / floor;
}

// Times `frame` (which draws onto `pic`) per iteration; reports the median.
void timeFrames(benchmark::State& state, const Screen& s, const std::function<void()>& frame) {
  const double floor = floorMs(s.width, s.height);
  std::vector<double> times;
  for (auto _ : state) {
    auto t = Clock::now();
    frame();
    times.push_back(msSince(t));
  }
  report(state, percentile(times, 0.5), floor);
}

void BM_SteadyRoomFrame(benchmark::State& state) {
  Game& game = Game::get();
  game.toRoom();
  const Screen& s = kScreens[state.range(0)];
  game.screen(s);
  Picture pic(s.width, s.height);
  Renderer renderer;
  cairo_t* cr = cairo_create(pic.surface());
  renderer.renderStage(cr, game.stage());  // the cache warm
  renderer.renderStage(cr, game.stage());
  timeFrames(state, s, [&] {
    renderer.renderStage(cr, game.stage());
    cairo_surface_flush(pic.surface());
  });
  cairo_destroy(cr);
  state.SetLabel(s.name);
}

// A frame where one thing changed, drawn as the window draws it.
void changedFrames(benchmark::State& state, const std::function<void(bool)>& change) {
  Game& game = Game::get();
  game.toRoom();
  const Screen& s = kScreens[state.range(0)];
  game.screen(s);
  Picture pic(s.width, s.height);
  Renderer renderer;
  DamageTracker tracker;
  cairo_t* cr = cairo_create(pic.surface());
  auto draw = [&] {
    auto rects = tracker.update(game.stage(), s.width, s.height, 1.0);
    if (!rects.empty()) renderer.renderStage(cr, game.stage(), 1.0, &rects);
    tracker.add(renderer.takeProvisional());
    cairo_surface_flush(pic.surface());
  };
  for (int i = 0; i < 4; ++i) {
    change(i % 2 == 0);
    draw();
  }
  bool on = false;
  timeFrames(state, s, [&] {
    change(on = !on);
    draw();
  });
  cairo_destroy(cr);
  state.SetLabel(s.name);
}

void BM_ClockFrame(benchmark::State& state) {
  changedFrames(state, [](bool on) {
    auto clock = Player::instance().root()->getChildByName("time_txt");
    if (auto* field = dynamic_cast<flash::text::TextField*>(clock.get())) field->setText(on ? "01:07" : "01:08");
  });
}

void BM_HoverGlowFrame(benchmark::State& state) {
  changedFrames(state, [](bool on) {
    auto button = Player::instance().root()->getChildByName("bgs2");
    if (!button) return;
    auto r = button->getBounds(Player::instance().stage().get());
    if (on)
      Player::instance().mouseMove(r.x + r.width / 2, r.y + r.height / 2);
    else
      Player::instance().mouseMove(350, 200);
  });
}

// Each scene of the game drawn whole for the first time at this scale.
void BM_FirstVisit(benchmark::State& state) {
  Game& game = Game::get();
  game.toRoom();
  const Screen& s = kScreens[state.range(0)];
  const double floor = floorMs(s.width, s.height);
  auto root = std::dynamic_pointer_cast<flash::display::MovieClip>(Player::instance().root());
  std::vector<double> times;
  for (auto _ : state) {
    game.screen(s);
    Picture pic(s.width, s.height);
    cairo_t* cr = cairo_create(pic.surface());
    for (int scene = 1; scene <= 30; ++scene) {
      Renderer renderer;  // an empty cache: every piece of art drawn for the first time
      try {
        root->gotoAndStop(flash::Value("p" + std::to_string(scene)));
      } catch (...) {
        continue;
      }
      Player::instance().runFrames(1);
      auto t = Clock::now();
      renderer.renderStage(cr, game.stage());
      cairo_surface_flush(pic.surface());
      times.push_back(msSince(t));
    }
    cairo_destroy(cr);
    root->gotoAndStop(flash::Value("p1"));
    Player::instance().runFrames(1);
  }
  report(state, percentile(times, 1.0), floor);
  state.counters["median_ms"] = percentile(times, 0.5);
  state.SetLabel(std::string(s.name) + ", worst scene");
}

// The whole-game replay in a fresh process of this program: see main().
struct ReplayFrames {
  std::vector<double> drawMs;  // each frame's drawing (or getting ready to)
  double longestWaitMs = 0;    // how long a picture waited for its art, at most
  double clockMs = 0, wallMs = 0;
  bool passed = false;
};

ReplayFrames runWholeGame(bool draw) {
  Game& game = Game::get();
  game.restart();
  ReplayFrames out;
  const Screen s = kScreens[1];
  game.screen(s);
  Picture pic(s.width, s.height);
  Renderer renderer;
  DamageTracker tracker;
  cairo_t* cr = cairo_create(pic.surface());
  // As the window draws: a large change waits (the picture kept) while its
  // new art is made on worker threads.
  renderer.setMakeInBackground(true);
  Clock::time_point waitingSince;
  bool waiting = false;
  if (draw)
    Player::instance().setRenderHook([&] {
      auto t = Clock::now();
      auto rects = tracker.update(game.stage(), s.width, s.height, 1.0);
      int64_t area = 0;
      for (const PixelRect& r : rects) area += r.area();
      if (area * 16 >= int64_t(s.width) * s.height && !renderer.prepareStage(game.stage(), 1.0)) {
        tracker.add(rects);
        out.drawMs.push_back(msSince(t));
        if (!waiting) waitingSince = t;
        waiting = true;
        return true;
      }
      if (waiting) out.longestWaitMs = std::max(out.longestWaitMs, msSince(waitingSince));
      waiting = false;
      if (!rects.empty()) {
        renderer.renderStage(cr, game.stage(), 1.0, &rects);
        tracker.add(renderer.takeProvisional());
        cairo_surface_flush(pic.surface());
        out.drawMs.push_back(msSince(t));
      }
      return tracker.pending();
    });
  std::ostringstream o, e;
  mossgate::app::ReplayRunner runner(o, e);
  const double clock0 = Player::instance().now();
  auto t = Clock::now();
  out.passed = runner.runFile(MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/whole-game.replay") == 0;
  out.wallMs = msSince(t);
  out.clockMs = Player::instance().now() - clock0;
  Player::instance().setRenderHook(nullptr);
  cairo_destroy(cr);
  return out;
}

void BM_WholeGameFrames(benchmark::State& state) {
  ReplayFrames r;
  for (auto _ : state) r = runWholeGame(true);
  const double floor = floorMs(kScreens[1].width, kScreens[1].height);
  report(state, percentile(r.drawMs, 1.0), floor);
  state.counters["p99_ms"] = percentile(r.drawMs, 0.99);
  state.counters["p99_x_floor"] = percentile(r.drawMs, 0.99) / floor;
  state.counters["frames_drawn"] = double(r.drawMs.size());
  state.counters["art_wait_ms"] = r.longestWaitMs;
  state.SetLabel(r.passed ? "2x, worst drawing" : "2x, worst drawing (the replay FAILED)");
}

// The program itself, headless, in a folder of its own (where a replay's
// pictures go): `args` after the binary; wall ms. With `fresh` its data
// folder starts empty (a first run), else it is the last run's.
double runProgram(const std::string& args, bool fresh = true) {
  const auto dir = std::filesystem::temp_directory_path() / "mossgate-frame-bench-run";
  if (fresh) std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "data");
  const std::string command = "cd \"" + dir.string() + "\" && \"" MOSSGATE_BINARY
                              "\" --headless --lang en --data-dir data " + args + " >/dev/null 2>&1";
  // Spawned, not forked: a copy of this large process would be timed too.
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  auto t = Clock::now();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0 ||
      waitpid(pid, &status, 0) != pid)
    return -1;
  const double ms = msSince(t);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

void BM_HeadlessReplay(benchmark::State& state) {
  // The replay's length in clock time, from a run in this process.
  static const double clockMs = runWholeGame(false).clockMs;
  std::vector<double> walls;
  for (auto _ : state)
    walls.push_back(runProgram("--replay " MOSSGATE_SOURCE_DIR "/tests/fixtures/replays/whole-game.replay"));
  const double wall = percentile(walls, 0.5);
  state.counters["wall_ms"] = wall;
  state.counters["clock_ms"] = clockMs;
  state.counters["x_real_time"] = wall > 0 ? clockMs / wall : 0;
  state.SetLabel("speed-up over real time");
}

// To the first frame and out again, as a player's later start (the first
// run also makes the data folder and its key).
void BM_StartUp(benchmark::State& state) {
  runProgram("--frames 1");
  std::vector<double> walls;
  for (auto _ : state) walls.push_back(runProgram("--frames 1", false));
  state.counters["ms"] = percentile(walls, 0.5);
  state.counters["first_run_ms"] = runProgram("--frames 1");
  state.SetLabel("headless, to the first frame");
}

BENCHMARK(BM_SteadyRoomFrame)->DenseRange(0, 2)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClockFrame)->DenseRange(0, 2)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverGlowFrame)->DenseRange(0, 2)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstVisit)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeGameFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessReplay)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
