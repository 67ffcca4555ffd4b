#pragma once
// What shows a StageWebView's pages: the headless stand-in (HeadlessWebView)
// or a browser view in the window. A backend reports through its host, the
// StageWebView, on the script thread.

#include <string>

#include "platform/geom/Geom.h"

namespace flash::display {
class Stage;
}

namespace flash::media {

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // The page asks to go to `url` (resolved): a top-level navigation it
  // started itself (a link, a script, a form), never a load the view was
  // told to make, a redirect of a load, or a frame's own load. `referrer` is
  // the address of the document that asked ("" when unknown). False: the
  // view stays where it is.
  virtual bool pageNavigating(const std::string& url, const std::string& referrer) = 0;
  // The view shows `url` now (after redirects: where the page came from).
  virtual void locationChanged(const std::string& url) = 0;
  // The page at the current location has loaded.
  virtual void pageLoaded() = 0;
  // Loading failed; `text` says why.
  virtual void pageFailed(const std::string& text) = 0;
};

class WebViewBackend {
 public:
  virtual ~WebViewBackend() = default;
  // Loads `url` (an http or https address) as the view's next page.
  virtual void load(const std::string& url) = 0;
  // Follows a link as the page would (`url` may be relative to the current page).
  virtual void navigate(const std::string& url) = 0;
  virtual std::string location() const = 0;
  virtual std::string title() const = 0;
  virtual bool canGoBack() const = 0;
  // One step back; canGoBack() and location() follow at once.
  virtual void goBack() = 0;
  // Shows the view over `stage` at `viewPort` (stage units), or hides it.
  virtual void show(display::Stage& stage, const geom::Rectangle& viewPort) = 0;
  virtual void hide() = 0;
  // Called each frame while the view exists.
  virtual void pump() {}
};

}  // namespace flash::media
