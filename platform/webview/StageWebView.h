#pragma once
// A web page shown over the stage, as the platform's own web view sat above
// it: not part of the display list, placed at `viewPort` (stage units) while
// `stage` is set.
//
//   loadURL(url)        loads an http or https address; anything else fails
//                       with ErrorEvent.ERROR (no other scheme is loaded)
//   Event.COMPLETE      a page has loaded
//   ErrorEvent.ERROR    a page failed to load (cancellable; its text says why)
//   LocationChangeEvent.LOCATION_CHANGING
//                       the page itself asks to go elsewhere (a link, a
//                       script, a form, a new window, in the page or from
//                       one of its frames), with the address it goes to,
//                       before anything is requested from there;
//                       preventDefault keeps the view where it is.
//                       Never for loadURL, the redirects of a load, or a
//                       frame's own loads. `referrer` names who asked.
//   LocationChangeEvent.LOCATION_CHANGE
//                       the view shows a new address
//   isHistoryBackEnabled / historyBack
//                       the view's history; a step back shows the page
//                       before, and the history state follows at once
//   dispose             the view is gone for good
//
// What shows the page is a backend: by default the headless one, which
// fetches pages over HTTP and draws a plain rendering of them on the stage's
// native layer (see HeadlessWebView); the window installs its browser view
// with setBackendFactory. Input on an open view is the view's: pointer input
// over it never reaches the stage, and while a view is open the keys go to
// it instead of the stage (the application still sees them).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/EventDispatcher.h"
#include "platform/geom/Geom.h"
#include "platform/webview/WebViewBackend.h"

namespace flash::display {
class Stage;
}

namespace flash::media {

class StageWebView : public events::EventDispatcher, private WebViewHost {
  FLASH_CLASS()
 public:
  static bool isSupported() { return true; }

  explicit StageWebView(bool useNative = false);
  ~StageWebView() override;

  void loadURL(const std::string& url);
  // The address shown (after redirects), or the one being loaded before any
  // page has shown.
  std::string location() const;
  std::string title() const;
  bool isHistoryBackEnabled() const;
  void historyBack();

  std::shared_ptr<display::Stage> stage() const { return stage_.lock(); }
  // Shows the view over `stage` (null hides it).
  void setStage(const std::shared_ptr<display::Stage>& stage);
  const geom::Rectangle& viewPort() const { return viewPort_; }
  void setViewPort(const geom::Rectangle& r);
  void dispose();
  bool disposed() const { return disposed_; }

  // Follows a link as the page would (`url` relative to the page or whole):
  // LOCATION_CHANGING first. For tests and replays (`webnav`).
  void navigate(const std::string& url);

  // The views shown over a stage now, oldest first.
  static std::vector<StageWebView*> openViews();
  // The view shown last, or null.
  static StageWebView* topView();
  // Whether a view is shown over `stage`.
  static bool openOver(const display::Stage* stage);

  using BackendFactory = std::function<std::unique_ptr<WebViewBackend>(WebViewHost& host)>;
  // Who makes the backend of views made afterwards; empty: the headless one.
  static void setBackendFactory(BackendFactory factory);

 private:
  bool pageNavigating(const std::string& url, const std::string& referrer) override;
  void locationChanged(const std::string& url) override;
  void pageLoaded() override;
  void pageFailed(const std::string& text) override;
  void place();

  std::unique_ptr<WebViewBackend> backend_;
  std::weak_ptr<display::Stage> stage_;
  geom::Rectangle viewPort_;
  std::string requested_;
  bool disposed_ = false;
  int reporting_ = 0;  // reports of the backend in progress
};

}  // namespace flash::media
