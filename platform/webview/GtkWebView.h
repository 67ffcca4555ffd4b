#pragma once
// The web view in the window: a WebKitGTK browser view in a window of its
// own, placed inside the game's X11 window at the view port, as the
// platform's own web view sat above the stage. It exists only in builds
// with WebKitGTK (MOSSGATE_HAVE_WEBKIT) and only while the window runs;
// elsewhere views fall back to the headless backend.
//
// Navigation the page starts (a link, a script, a new window) is asked of
// the host first (LOCATION_CHANGING) and cancelled when refused; loads the
// view was told to make and steps through its history are not. A step back
// is counted at once (canGoBack follows) and made on the next pump, several
// steps as one jump, since WebKit steps back asynchronously.

#include <functional>
#include <memory>
#include <string>

#include "platform/webview/WebViewBackend.h"

namespace flash::media {

class GtkWebView : public WebViewBackend {
 public:
  // Maps a rectangle in stage units to the game window's pixels.
  using Placement = std::function<geom::Rectangle(const display::Stage& stage, const geom::Rectangle& r)>;

  // Whether this build has WebKitGTK.
  static bool available();
  // Starts GTK for a game window (its X11 id) when WebKitGTK can run there;
  // false leaves the headless backend in use. Call pump() every frame.
  static bool start(unsigned long x11Window, Placement placement);
  // Runs GTK's pending work; places the views again when `moved`.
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
