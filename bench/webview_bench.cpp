// A full-screen page in the game's window: how often its
// requestAnimationFrame runs while the game idles at the 1 frame a second a
// full-screen page leaves it, against a floor measured in the same run: the
// same page in a browser view of its own, run by GTK's own loop (what a
// browser gives on this display). On a virtual X display (Xvfb).
//
// Reported: raf_per_s (the page in the game's window), floor_raf_per_s, and
// x_floor, the floor's rate over the window's (1 when the page runs as fast
// as in a browser; 6 when it gets a sixth of the frames).

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/backend/Window.h"
#include "platform/display/MovieClip.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Player.h"
#include "platform/webview/GtkWebView.h"
#include "platform/webview/StageWebView.h"
#include "tests/support/VirtualDisplay.h"
#include "tools/devserver/DevServer.h"

namespace {

// Counts its animation frames for three seconds, drawing in each, then
// shows the rate in its title.
constexpr const char* kPage =
    "<html><head><title>counting</title></head><body style=\"margin:0\">"
    "<canvas id=\"c\" width=\"600\" height=\"400\"></canvas><script>"
    "var c = document.getElementById('c').getContext('2d'), n = 0, t0 = 0;"
    "function frame(t) {"
    "  if (!t0) t0 = t;"
    "  n++;"
    "  c.fillStyle = 'hsl(' + (n * 7 % 360) + ',60%,50%)'; c.fillRect(0, 0, 600, 400);"
    "  if (t - t0 < 3000) requestAnimationFrame(frame);"
    "  else document.title = 'raf ' + (n * 1000 / (t - t0)).toFixed(2);"
    "}"
    "requestAnimationFrame(frame);"
    "</script></body></html>";

double rateIn(const std::string& title) {
  return title.rfind("raf ", 0) == 0 ? std::stod(title.substr(4)) : -1;
}

// The page in the game's window, full screen, the game at 1 frame a second.
double inTheWindow(const std::string& url) {
  auto& player = flash::runtime::Player::instance();
  player.reset({700, 480, 30, 1136, 640});
  player.setRoot(std::make_shared<flash::display::MovieClip>());
  std::shared_ptr<flash::media::StageWebView> view;
  double rate = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  flash::backend::WindowOptions options;
  options.profile.screenWidth = 1136;
  options.profile.screenHeight = 640;
  options.sound = false;
  options.openLinks = false;
  options.onFrame = [&](const flash::backend::WindowFrame&) {
    if (!view) {
      view = std::make_shared<flash::media::StageWebView>();
      view->setViewPort({0, 0, 700, 480});
      view->setStage(player.stage());
      view->loadURL(url);
      player.stage()->setFrameRate(1);
    }
    rate = rateIn(view->title());
    if (rate > 0 || std::chrono::steady_clock::now() > end) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  };
  flash::backend::runWindow(options);
  if (view) view->dispose();
  view.reset();
  player.reset();
  return rate;
}

// The same page in a browser view of its own, on GTK's own loop.
double inABrowser(const std::string& url) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1136, 640);
  // A context of its own: nothing of the game's in its web process.
  WebKitWebContext* context = webkit_web_context_new();
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, url.c_str());
  double rate = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (rate < 0 && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    const gchar* title = webkit_web_view_get_title(view);
    rate = rateIn(title ? title : "");
  }
  gtk_widget_destroy(window);
  g_object_unref(context);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return rate;
}

void BM_FullScreenPageAnimation(benchmark::State& state) {
  mossgate::testing::VirtualDisplay display;
  if (std::string why = display.start(1280, 800); !why.empty()) {
    state.SkipWithError(("no virtual display: " + why).c_str());
    return;
  }
  if (!flash::media::GtkWebView::available()) {
    state.SkipWithError("built without WebKitGTK");
    return;
  }
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const auto root = std::filesystem::temp_directory_path() / ("mossgate-raf-" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::ofstream(root / "raf.html") << kPage;
  mossgate::devserver::DevServer server(root);
  server.start();
  const std::string url = server.url("/raf.html");
  double game = -1, floor = -1;
  for (auto _ : state) {
    game = inTheWindow(url);
    floor = inABrowser(url);
  }
  server.stop();
  std::filesystem::remove_all(root);
  if (game <= 0 || floor <= 0) {
    state.SkipWithError("the page did not report its rate");
    return;
  }
  state.counters["raf_per_s"] = game;
  state.counters["floor_raf_per_s"] = floor;
  state.counters["x_floor"] = floor / game;
}
BENCHMARK(BM_FullScreenPageAnimation)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
