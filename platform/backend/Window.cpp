#include "platform/backend/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/backend/Renderer.h"
#include "platform/backend/WindowGeometry.h"
#include "platform/display/DisplayObject.h"
#include "platform/media/SoundMixer.h"
#include "platform/net/NavigateToURL.h"
#include "platform/runtime/LogMask.h"
#include "platform/runtime/Player.h"
#include "platform/runtime/StderrCapture.h"
#include "platform/system/Accelerometer.h"
#include "platform/system/NativeApplication.h"
#include "platform/ui/Keyboard.h"
#include "platform/utils/RealTimePacing.h"
#include "platform/utils/Scheduler.h"
#include "platform/webview/GtkWebView.h"
#include "platform/webview/StageWebView.h"

namespace flash::backend {

using runtime::Player;
using ui::Keyboard;

unsigned flashKeyCode(int key) {
  if (key >= SDLK_a && key <= SDLK_z) return Keyboard::A + static_cast<unsigned>(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return Keyboard::NUMBER_0 + static_cast<unsigned>(key - SDLK_0);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return Keyboard::NUMPAD_0 + 1 + static_cast<unsigned>(key - SDLK_KP_1);
  if (key >= SDLK_F1 && key <= SDLK_F12) return Keyboard::F1 + static_cast<unsigned>(key - SDLK_F1);
  if (key >= SDLK_F13 && key <= SDLK_F15) return Keyboard::F1 + 12 + static_cast<unsigned>(key - SDLK_F13);
  switch (key) {
    case SDLK_KP_0: return Keyboard::NUMPAD_0;
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK: return Keyboard::BACK;
    case SDLK_MENU:
    case SDLK_APPLICATION: return Keyboard::MENU;
    case SDLK_AC_SEARCH: return Keyboard::SEARCH;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Keyboard::ENTER;
    case SDLK_TAB: return Keyboard::TAB;
    case SDLK_SPACE: return Keyboard::SPACE;
    case SDLK_LEFT: return Keyboard::LEFT;
    case SDLK_UP: return Keyboard::UP;
    case SDLK_RIGHT: return Keyboard::RIGHT;
    case SDLK_DOWN: return Keyboard::DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return Keyboard::SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return Keyboard::CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return Keyboard::ALTERNATE;
    case SDLK_CAPSLOCK: return Keyboard::CAPS_LOCK;
    case SDLK_PAGEUP: return Keyboard::PAGE_UP;
    case SDLK_PAGEDOWN: return Keyboard::PAGE_DOWN;
    case SDLK_HOME: return Keyboard::HOME;
    case SDLK_END: return Keyboard::END;
    case SDLK_INSERT: return Keyboard::INSERT;
    case SDLK_DELETE: return Keyboard::DELETE;
    default: return 0;
  }
}

geom::Point windowToStage(const display::Stage& stage, double x, double y) {
  return stage.screenMatrix().inverted().transform({x, y});
}

std::pair<int, int> fitWindow(int w, int h, int availW, int availH) {
  if (w <= 0 || h <= 0) return {w, h};
  if (availW <= 0 || availH <= 0 || (w <= availW && h <= availH)) return {w, h};
  double s = std::min(static_cast<double>(availW) / w, static_cast<double>(availH) / h);
  return {std::max(1, static_cast<int>(w * s)), std::max(1, static_cast<int>(h * s))};
}

namespace {

// The character a key types, for the few keys the game reads as text.
unsigned charCodeOf(SDL_Keycode key, Uint16 mod) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<unsigned>((mod & (KMOD_SHIFT | KMOD_CAPS)) ? key - 32 : key);
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<unsigned>(key);
  if (key == SDLK_SPACE) return ' ';
  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) return '\r';
  if (key == SDLK_TAB) return '\t';
  return 0;
}

// What the window owns; released in reverse order whatever way the loop ends.
class WindowRun {
 public:
  WindowRun(const WindowOptions& o, Player& player) : o_(o), player_(player) {}
  ~WindowRun() { close(); }

  int run() {
    if (int status = open(); status != 0) return status;
    lastTick_ = SDL_GetPerformanceCounter();
    for (;;) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) handle(e);
      if (auto code = exitCode()) return *code;
      step();
      if (auto code = exitCode()) return *code;
      if (webViews_) media::GtkWebView::pump(resized_ || exposed_);
      draw();
      report();
      if (auto code = exitCode()) return *code;
      idle();
    }
  }

 private:
  // 0 when the window is open, else the status to exit with.
  int open() {
    // The display libraries SDL tries print their own complaints while it
    // looks for a display (Wayland's "XDG_RUNTIME_DIR is invalid ..."): they
    // are held back until it is known whether there is one, so that without
    // a display the program's own message comes first.
    runtime::StderrCapture probing;
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0;
    const std::string probed = probing.end();
    if (!started) {
      std::cerr << "mossgate: no display: use --headless (" << SDL_GetError() << ")\n" << probed << std::flush;
      return kNoDisplay;
    }
    video_ = true;
    // Without a display SDL falls back to a driver that shows nothing; the
    // game would run unseen for ever. Such a driver is used only when asked
    // for by name (SDL_VIDEODRIVER). What the display libraries said on the
    // way is only that they found none.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && isInvisibleDriver(driver) && !driverChosen()) {
      std::cerr << "mossgate: no display: use --headless\n";
      return kNoDisplay;
    }
    std::cerr << probed << std::flush;
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    int w = o_.profile.screenWidth > 0 ? o_.profile.screenWidth : static_cast<int>(stage().movieWidth());
    int h = o_.profile.screenHeight > 0 ? o_.profile.screenHeight : static_cast<int>(stage().movieHeight());
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      // Room for the window's frame and title.
      std::tie(w, h) = fitWindow(w, h, usable.w - 16, usable.h - 48);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(o_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
      std::cerr << "mossgate: cannot open a window: " << SDL_GetError() << "\n";
      return 1;
    }
    SDL_SetWindowMinimumSize(window_, 160, 110);
    // The window system's own word on the window's size (see windowSize()).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // The picture is drawn in memory: the window's own surface takes the
    // changed rectangles as they are (no GPU, nothing drawn when nothing
    // changed). A renderer only where the window has no such surface.
    // SDL would put a GPU renderer (software GL, where there is no GPU)
    // behind that surface; the window system's own copy is cheaper for
    // what changes here.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    screen_ = SDL_GetWindowSurface(window_);
    if (!screen_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!screen_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!screen_ && !renderer_) {
      std::cerr << "mossgate: cannot draw in the window: " << SDL_GetError() << "\n";
      return 1;
    }
    if (o_.sound) sound_ = media::SoundMixer::openDevice();
    openSensor();
    resize();
    startWebViews();
    return 0;
  }

  // Web pages show in a browser view inside the window where WebKitGTK can
  // run (an X11 window); elsewhere as the headless backend draws them.
  void startWebViews() {
    if (!o_.webViews || !media::GtkWebView::available()) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return;
    const bool started = media::GtkWebView::start(
        static_cast<unsigned long>(info.info.x11.window), info.info.x11.display,
        [this](const display::Stage& stage, const geom::Rectangle& r) {
          const geom::Matrix m = stage.screenMatrix();
          const geom::Point a = m.transform({r.x, r.y}), b = m.transform({r.x + r.width, r.y + r.height});
          return geom::Rectangle{a.x * scale_, a.y * scale_, (b.x - a.x) * scale_, (b.y - a.y) * scale_};
        },
        // With the pointer over a page the keyboard is the page's; the back
        // key it passes on is the game's as anywhere in the window.
        [this](unsigned code, bool down) {
          if (down)
            player_.keyDown(code, 0);
          else
            player_.keyUp(code, 0);
        });
    if (!started) return;
    webViews_ = true;
    media::StageWebView::setBackendFactory([](media::WebViewHost& host) { return media::GtkWebView::make(host); });
  }

  // SDL's drivers that draw nowhere a person can see.
  static bool isInvisibleDriver(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
  }
  // Whether the user named a video driver.
  static bool driverChosen() {
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    return chosen && *chosen;
  }

  void openSensor() {
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    sensors_ = true;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
      if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
      if ((sensor_ = SDL_SensorOpen(i))) {
        sensorId_ = SDL_SensorGetInstanceID(sensor_);
        sensors::Accelerometer::setSupported(true);
        return;
      }
    }
  }

  void close() {
    if (webViews_) {
      media::StageWebView::setBackendFactory(nullptr);
      media::GtkWebView::stop();
      webViews_ = false;
    }
    if (sound_) media::SoundMixer::setOutput(nullptr);
    sound_ = false;
    if (sensor_) SDL_SensorClose(sensor_);
    sensor_ = nullptr;
    if (sensors_) SDL_QuitSubSystem(SDL_INIT_SENSOR);
    sensors_ = false;
    dropPicture();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    video_ = false;
  }

  display::Stage& stage() { return *player_.stage(); }

  std::optional<int> exitCode() {
    if (auto code = player_.exitRequested()) return code;
    if (closed_) return 0;
    return std::nullopt;
  }

  // ---- input ----

  void handle(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT: {
        // The application may refuse (it then exits itself when it is ready).
        auto exiting = std::make_shared<events::Event>(events::Event::EXITING, false, true);
        bool go = true;
        try {
          go = desktop::NativeApplication::nativeApplication()->dispatchEvent(exiting);
        } catch (...) {
          player_.reportUncaught(std::current_exception());
        }
        if (go) closed_ = true;
        break;
      }
      case SDL_WINDOWEVENT:
        windowEvent(e.window);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // touches come as touches
        if (touches_.count(kMouseFinger)) {
          touchPoint(kMouseFinger, SDL_FINGERMOTION, e.motion.x, e.motion.y);
          break;
        }
        pointer(e.motion.x, e.motion.y, [this](geom::Point p) { player_.mouseMove(p.x, p.y); });
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        // On a device with a touch screen the mouse button is a finger.
        if (o_.profile.maxTouchPoints > 0) {
          touchPoint(kMouseFinger, e.type == SDL_MOUSEBUTTONDOWN ? SDL_FINGERDOWN : SDL_FINGERUP, e.button.x,
                     e.button.y);
          break;
        }
        pointer(e.button.x, e.button.y, [&](geom::Point p) {
          if (e.type == SDL_MOUSEBUTTONDOWN)
            player_.mouseDown(p.x, p.y);
          else
            player_.mouseUp(p.x, p.y);
        });
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        finger(e.tfinger, e.type);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key(e.key);
        break;
      case SDL_SENSORUPDATE:
        if (sensor_ && e.sensor.which == sensorId_)
          sensors::Accelerometer::setReading(e.sensor.data[0] / SDL_STANDARD_GRAVITY,
                                             e.sensor.data[1] / SDL_STANDARD_GRAVITY,
                                             e.sensor.data[2] / SDL_STANDARD_GRAVITY);
        break;
      case SDL_SYSWMEVENT:
        // The window system changed the window (a window manager, or a
        // kiosk's own tools): SDL says nothing when the new size is the one
        // it already believed in.
        if (auto size = windowSystemResize(e.syswm.msg, window_); size && *size != std::pair{winW_, winH_})
          resized_ = true;
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        resized_ = true;
        break;
      default:
        break;
    }
  }

  void windowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
        resized_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        exposed_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!active_) {
          active_ = true;
          player_.activate();
        }
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (active_) {
          active_ = false;
          player_.deactivate();
        }
        break;
      case SDL_WINDOWEVENT_LEAVE:
        player_.mouseLeave();
        break;
      default:
        break;
    }
  }

  template <class F>
  void pointer(double x, double y, F&& f) {
    if (resized_) resize();
    f(windowToStage(stage(), x, y));
  }

  void finger(const SDL_TouchFingerEvent& t, Uint32 type) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    touchPoint(t.fingerId, type, t.x * w, t.y * h);
  }

  // A finger (or the mouse standing in for one) at a window point: the
  // runtime's touch point numbers are the smallest free ones.
  void touchPoint(SDL_FingerID finger, Uint32 type, double x, double y) {
    auto it = touches_.find(finger);
    if (it == touches_.end()) {
      if (type != SDL_FINGERDOWN) return;
      int id = 0;
      while (std::any_of(touches_.begin(), touches_.end(), [id](auto& kv) { return kv.second == id; })) ++id;
      it = touches_.emplace(finger, id).first;
    }
    const int id = it->second;
    pointer(x, y, [&](geom::Point p) {
      if (type == SDL_FINGERDOWN) player_.touchBegin(id, p.x, p.y);
      if (type == SDL_FINGERMOTION) player_.touchMove(id, p.x, p.y);
      if (type == SDL_FINGERUP) player_.touchEnd(id, p.x, p.y);
    });
    if (type == SDL_FINGERUP) touches_.erase(finger);
  }

  void key(const SDL_KeyboardEvent& k) {
    const SDL_Keycode sym = k.keysym.sym;
    if (sym == SDLK_F11) {
      if (k.type == SDL_KEYDOWN && !k.repeat) {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      }
      return;
    }
    unsigned code = flashKeyCode(sym);
    if (!code) return;
    unsigned ch = code == Keyboard::BACK ? 0 : charCodeOf(sym, k.keysym.mod);
    if (k.type == SDL_KEYDOWN)
      player_.keyDown(code, ch);
    else
      player_.keyUp(code, ch);
  }

  // ---- time ----

  void step() {
    const Uint64 now = SDL_GetPerformanceCounter();
    double ms = (now - lastTick_) * 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
    lastTick_ = now;
    player_.advance(std::min(ms, o_.maxStepMs));
  }

  // Sleeps until the next frame or timer is due, or input arrives; while
  // web views run, also until they have work (a page's own frames, its
  // input, WebKit's messages), whatever the game's frame rate.
  void idle() {
    const double now = player_.now();
    const double interval = player_.frameInterval();
    double next = (std::floor(now / interval) + 1) * interval;
    next = std::min(next, utils::Scheduler::instance().nextDue());
    const int wait = static_cast<int>(std::ceil(std::clamp(next - now, 1.0, 100.0)));
    if (!webViews_) {
      SDL_WaitEventTimeout(nullptr, wait);
      return;
    }
    // What the window system sent already is SDL's to read first.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    media::GtkWebView::wait(wait);
  }

  // ---- drawing ----

  // The window's size in screen points: the window system's where it can
  // be asked, else SDL's. SDL changes its own as soon as it asks for a
  // change; where nothing answers (full screen without a window manager)
  // the window keeps its size, and the stage must be laid out for that.
  std::pair<int, int> windowSize() const {
    if (auto real = windowSystemSize(window_)) return *real;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
  }

  void resize() {
    resized_ = false;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (!renderer_) {
      screen_ = SDL_GetWindowSurface(window_);
      if (screen_) {
        pw = screen_->w;
        ph = screen_->h;
      }
    } else if (SDL_GetRendererOutputSize(renderer_, &pw, &ph) != 0) {
      pw = ph = 0;
    }
    if (pw <= 0 || ph <= 0) {
      pw = w;
      ph = h;
    }
    if (w <= 0 || h <= 0) return;
    // Pixels per point as SDL has them; the size is the window's own.
    scale_ = static_cast<double>(pw) / w;
    std::tie(w, h) = windowSize();
    if (w <= 0 || h <= 0) return;
    pw = std::max(1, static_cast<int>(std::lround(w * scale_)));
    ph = std::max(1, static_cast<int>(std::lround(h * scale_)));
    winW_ = w;
    winH_ = h;
    stage().setScreenSize(w, h);
    if (!surface_ || pw != pixW_ || ph != pixH_) {
      dropPicture();
      pixW_ = pw;
      pixH_ = ph;
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      if (renderer_) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph);
        if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
      } else {
        picture_ = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface_), pw, ph, 32,
                                                      cairo_image_surface_get_stride(surface_),
                                                      SDL_PIXELFORMAT_ARGB8888);
        if (picture_) SDL_SetSurfaceBlendMode(picture_, SDL_BLENDMODE_NONE);
      }
    }
    outlined_.clear();
    damage_.reset();
    drawnVersion_ = 0;
  }

  void dropPicture() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (picture_) SDL_FreeSurface(picture_);
    picture_ = nullptr;
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }

  void draw() {
    if (resized_) resize();
    if (!surface_ || !(texture_ || (picture_ && screen_))) return;
    std::vector<PixelRect> rects;
    if (drawnVersion_ != display::DisplayObject::renderVersion() || damage_.pending()) {
      drawnVersion_ = display::DisplayObject::renderVersion();
      Renderer& renderer = Renderer::instance();
      renderer.setMakeInBackground(true);
      rects = damage_.update(stage(), pixW_, pixH_, scale_);
      // Much to draw, maybe new art: it is made off this thread, and the
      // picture stays as it is until it is ready.
      int64_t area = 0;
      for (const PixelRect& r : rects) area += r.area();
      if (area * 16 >= int64_t(pixW_) * pixH_ && !renderer.prepareStage(stage(), scale_)) {
        damage_.add(rects);
        rects.clear();
      }
      if (!rects.empty()) {
        cairo_t* cr = cairo_create(surface_);
        try {
          renderer.renderStage(cr, stage(), scale_, &rects);
        } catch (const std::exception& ex) {
          if (!drawFailed_)
            std::cerr << runtime::escapeControls(std::string("mossgate: drawing failed: ") + ex.what()) << "\n";
          drawFailed_ = true;
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface_);
        damage_.add(renderer.takeProvisional());
        for (const PixelRect& r : rects) pixelsDrawn_ += uint64_t(r.area());
        ++pictures_;
      }
    }
    if (renderer_)
      present(rects);
    else
      show(rects);
  }

  // The window's own surface: the changed rectangles copied and shown.
  void show(const std::vector<PixelRect>& rects) {
    std::vector<SDL_Rect> areas;
    if (exposed_) {
      exposed_ = false;
      areas.push_back({0, 0, pixW_, pixH_});
    } else {
      for (const PixelRect& r : rects) areas.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
      if (!rects.empty()) areas.insert(areas.end(), outlined_.begin(), outlined_.end());  // outlines taken away
    }
    // SDL's surface has the size SDL believes the window has, which can
    // differ from the picture's for a while (or, where no window manager
    // answered a full-screen request, for good): only what both hold is shown.
    const SDL_Rect bounds{0, 0, std::min(pixW_, screen_->w), std::min(pixH_, screen_->h)};
    std::vector<SDL_Rect> shown;
    for (const SDL_Rect& a : areas) {
      SDL_Rect in;
      if (SDL_IntersectRect(&a, &bounds, &in)) shown.push_back(in);
    }
    areas = std::move(shown);
    if (areas.empty()) return;
    for (SDL_Rect a : areas) {
      SDL_Rect to = a;
      SDL_BlitSurface(picture_, &a, screen_, &to);
    }
    outlined_.clear();
    if (o_.showRedraws) {
      // Over the picture, not into it: the next update copies them away.
      const Uint32 color = SDL_MapRGB(screen_->format, 255, 0, 160);
      for (const PixelRect& r : rects) {
        const SDL_Rect edges[] = {{r.x0, r.y0, r.x1 - r.x0, 1},
                                  {r.x0, r.y1 - 1, r.x1 - r.x0, 1},
                                  {r.x0, r.y0, 1, r.y1 - r.y0},
                                  {r.x1 - 1, r.y0, 1, r.y1 - r.y0}};
        for (const SDL_Rect& e : edges) {
          SDL_FillRect(screen_, &e, color);
          outlined_.push_back(e);
        }
      }
      areas.insert(areas.end(), outlined_.begin(), outlined_.end());
    }
    SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size()));
  }

  // A renderer's texture: the changed rectangles uploaded, the whole presented.
  void present(const std::vector<PixelRect>& rects) {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (const PixelRect& r : rects) {
      SDL_Rect area{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
      SDL_UpdateTexture(texture_, &area, data + size_t(r.y0) * stride + size_t(r.x0) * 4, stride);
    }
    if (!rects.empty()) {
      redrawn_ = rects;
      exposed_ = true;
    }
    if (!exposed_) return;
    exposed_ = false;
    SDL_RenderClear(renderer_);
    // At the window's top left, pixel for pixel: the renderer's output has
    // the size SDL believes the window has, not always the window's own.
    const SDL_Rect whole{0, 0, pixW_, pixH_};
    SDL_RenderCopy(renderer_, texture_, nullptr, &whole);
    if (o_.showRedraws) {
      SDL_SetRenderDrawColor(renderer_, 255, 0, 160, 255);
      for (const PixelRect& r : redrawn_) {
        SDL_Rect box{r.x0, r.y0, std::max(1, r.x1 - r.x0), std::max(1, r.y1 - r.y0)};
        SDL_RenderDrawRect(renderer_, &box);
      }
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    }
    SDL_RenderPresent(renderer_);
  }

  void report() {
    if (!o_.onFrame) return;
    WindowFrame f;
    f.windowID = SDL_GetWindowID(window_);
    f.windowWidth = winW_;
    f.windowHeight = winH_;
    f.pixelWidth = pixW_;
    f.pixelHeight = pixH_;
    f.pixelScale = scale_;
    f.frames = player_.frameCount();
    f.pictures = pictures_;
    f.pixelsDrawn = pixelsDrawn_;
    if (surface_) {
      f.pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface_));
      f.stride = cairo_image_surface_get_stride(surface_);
    }
    o_.onFrame(f);
  }

  const WindowOptions& o_;
  Player& player_;
  bool video_ = false, sensors_ = false, sound_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* screen_ = nullptr;   // the window's own surface (when it has one)
  SDL_Surface* picture_ = nullptr;  // surface_'s pixels as SDL sees them
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  SDL_Sensor* sensor_ = nullptr;
  SDL_SensorID sensorId_ = -1;
  int winW_ = 0, winH_ = 0, pixW_ = 0, pixH_ = 0;
  double scale_ = 1;
  bool resized_ = false, exposed_ = false, closed_ = false, active_ = false, drawFailed_ = false;
  bool webViews_ = false;
  uint64_t drawnVersion_ = 0, pictures_ = 0, pixelsDrawn_ = 0;
  DamageTracker damage_;
  std::vector<PixelRect> redrawn_;
  std::vector<SDL_Rect> outlined_;
  Uint64 lastTick_ = 0;
  std::map<SDL_FingerID, int> touches_;
  // The mouse's place among the fingers while its button is down on a touch device.
  static constexpr SDL_FingerID kMouseFinger = std::numeric_limits<SDL_FingerID>::min();
};

}  // namespace

int runWindow(const WindowOptions& options) {
  Player& player = options.player ? *options.player : Player::instance();
  std::optional<flash::net::OpenLinksInBrowser> openLinks;  // links open in the desktop's browser while the window runs
  if (options.openLinks) openLinks.emplace();
  utils::RealTimePacing::Off realTime;       // the clock follows real time already: nothing to keep pace with
  WindowRun run(options, player);
  return run.run();
}

}  // namespace flash::backend
