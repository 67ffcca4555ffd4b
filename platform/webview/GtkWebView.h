#pragma once
// The web view in the window: a WebKitGTK browser view in a window of its
// own, placed inside the game's X11 window at the view port, as the
// platform's own web view sat above the stage. It exists only in builds
// with WebKitGTK (MOSSGATE_HAVE_WEBKIT) and only while the window runs;
// elsewhere views fall back to the headless backend.
//
// Navigation the page starts at its top level (a link, a script, a form, a
// refresh, a new window or window.open; also a frame navigating the page)
// is asked of the host (LOCATION_CHANGING, with the address it goes to and
// the Referer of the request as who asked). A load of another document is
// asked by WebKit's web process before its request leaves
// (webprocess/PageNavigationGate.cpp, a module beside the program, and
// PageNavigationProtocol.h): one that may go on goes on as the page made it
// (method, body, Referer, history handling), one that may not never
// reaches its server. A step within the top document (an address that
// differs only in its fragment) is asked when the view shows it, and taken
// back when refused. A new window goes in the view itself, one for each
// press of a button or key given to the page; any more are dropped.
// Frames' own loads, redirects of a load, loads the view was told to make
// and steps through the history are never asked. A step back is counted at
// once (canGoBack follows) and made on the next pump, several steps as one
// jump, since WebKit steps back asynchronously.
//
// The keyboard follows the pointer into the view (typing reaches the
// page's text fields), in the order it was given: keys and clicks after a
// click wait until the click has reached the page. Escape is the game's back
// key; so is Backspace when the page does not use it (outside a text field
// or other editable place).

#include <functional>
#include <memory>
#include <string>

#include "platform/webview/WebViewBackend.h"

namespace flash::media {

class GtkWebView : public WebViewBackend {
 public:
  // Maps a rectangle in stage units to the game window's pixels.
  using Placement = std::function<geom::Rectangle(const display::Stage& stage, const geom::Rectangle& r)>;
  // Takes a key (a runtime key code) that a view passed on to the game.
  using KeyHandler = std::function<void(unsigned keyCode, bool down)>;

  // Whether this build has WebKitGTK.
  static bool available();
  // Starts GTK for a game window (its X11 id, and the X11 Display its
  // events come on) when WebKitGTK can run there; false leaves the headless
  // backend in use. Call pump() every frame; `keys` hears the back key
  // pressed while the keyboard is in a view.
  static bool start(unsigned long x11Window, void* x11Display, Placement placement, KeyHandler keys = nullptr);
  // Waits at most `ms` for work of the views (WebKit's processes, GTK's
  // input and timers) or for the game window's own input, whichever comes
  // first; pump() then does the views' work. The game's idle wait while
  // views run, so pages go at their own pace whatever the game's rate.
  static void wait(int ms);
  // Runs GTK's pending work, then hands the keys the views passed on to the
  // key handler; places the views again when `moved`.
  static void pump(bool moved);
  // Drops every browser view (the window is closing); their StageWebViews
  // show nothing from then on.
  static void stop();
  // A backend for a view, or null when GTK has not started.
  static std::unique_ptr<WebViewBackend> make(WebViewHost& host);

  struct Impl;
  explicit GtkWebView(WebViewHost& host);
  ~GtkWebView() override;

  void load(const std::string& url) override;
  void navigate(const std::string& url) override;
  std::string location() const override;
  std::string title() const override;
  bool canGoBack() const override;
  void goBack() override;
  void show(display::Stage& stage, const geom::Rectangle& viewPort) override;
  void hide() override;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace flash::media
