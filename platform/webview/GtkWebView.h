#pragma once
// The web view in the window: a WebKitGTK browser view in a window of its
// own, placed inside the game's X11 window at the view port, as the
// platform's own web view sat above the stage. It exists only in builds
// with WebKitGTK (MOSSGATE_HAVE_WEBKIT) and only while the window runs;
// elsewhere views fall back to the headless backend.
//
// Navigation the page starts at its top level (a link, a script, a form, a
// new window; also a frame navigating the page) is asked of the host
// (LOCATION_CHANGING, with the Referer of the request as who asked) and
// cancelled when refused. WebKit asks the same question for a frame's own
// loads and cannot say which frame navigates, so a navigation to another
// document is let go and asked about when it starts as the page's load;
// one that never does was a frame's, and is never asked about. A step
// within the page's document (a fragment) is asked at once. Loads the view
// was told to make, their redirects and steps through the history are never
// asked. A step back is counted at once (canGoBack follows) and made on the
// next pump, several steps as one jump, since WebKit steps back
// asynchronously.
//
// The keyboard follows the pointer into the view (typing reaches the
// page's text fields); the back key stays the game's: Escape always, and
// Backspace unless the focus is in a text field or other editable place.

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
  // Starts GTK for a game window (its X11 id) when WebKitGTK can run there;
  // false leaves the headless backend in use. Call pump() every frame;
  // `keys` hears the back key pressed while the keyboard is in a view.
  static bool start(unsigned long x11Window, Placement placement, KeyHandler keys = nullptr);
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
