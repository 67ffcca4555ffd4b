#pragma once
// One HTML5 page in a web view above the game.
//
// The page loads in the background after its delay (0: at once, above 0:
// that many ms later, below 0: at its first opening), reports "ready" each
// time the view completes a load, and opens centred at its size (in
// density-independent pixels, at most MAX_PAGE_SIDE) or, when either side
// is below 1, over the whole design area; a full-screen page hides the game
// and drops the frame rate to 1 while it is open. While any page is open
// the AdMob banner is off, where there is a banner: a page never brings the
// banner (or any ad) into being. The back key steps back in the page's
// history, or closes the page at its first page; the page hears the key
// before the shell's exit prompt. Closing detaches the view and either
// throws it away and loads afresh by the delay rule (reloadOnClose) or takes
// it back to the first page it showed.
//
// Navigation the page starts itself is read as a location command
// (LocationCommand):
//   cmd_close                   closes the page
//   cmd_exitapp, cmd_exit_app   ends the application, but only when the
//                               document that asks (the page or a frame in
//                               it, where its redirects led) is on the
//                               page's own site: that of the document the
//                               page's address led to, after its redirects
//                               (same scheme, host and port). Anyone else,
//                               a document the page went to later on another
//                               site, or one that gives no referrer, is
//                               refused.
//   cmd_tourl                   closes the page and opens the argument
//                               outside (http and https only)
//   cmd_showad                  asks the ad manager for an interstitial;
//                               the page stays
//   any other                   nothing (the navigation is cancelled)
// Any other navigation: with nativeLinks the page closes and the address
// opens outside (http and https only); without, the view follows it.

#include <memory>
#include <optional>
#include <string>

#include "platform/events/EventDispatcher.h"
#include "platform/events/KeyboardEvent.h"

namespace flash::media {
class StageWebView;
}
namespace flash::utils {
class Timer;
}
namespace flash::events {
class LocationChangeEvent;
}

namespace quillhaven::modules::h5 {

class H5Page : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* READY = "ready";
  // The frame rate while a full-screen page is open, and after it closes.
  static constexpr double HIDDEN_FRAME_RATE = 1;
  static constexpr double FRAME_RATE = 30;
  // The largest side a page opens at: sizes come from downloaded lists and
  // descriptors, and a larger one is taken as this (far beyond any screen).
  static constexpr int MAX_PAGE_SIDE = 10000;

  H5Page(std::string url, int delay, int pageWidth, int pageHeight, bool reloadOnClose, bool nativeLinks);
  ~H5Page() override;

  const std::string& url() const { return _url; }
  bool isReady() const { return _ready; }
  bool isOpen() const;
  // The view's location when there is a view, else the page's address.
  std::string location() const;
  bool isFullScreen() const { return pageWidth < 1 || pageHeight < 1; }

  void open();
  void close();

  // The view (null before the first load and after a reloading close).
  const std::shared_ptr<flash::media::StageWebView>& view() const { return webView; }

 private:
  void startLoadDelay();
  void onLoadDelay(flash::events::Event& event);
  void createView();
  void dropView();
  void onLoadError(flash::events::Event& event);
  void onPageLoaded(flash::events::Event& event);
  void onLocationChange(flash::events::LocationChangeEvent& event);
  void onLocationShown(flash::events::LocationChangeEvent& event);
  void onKeyDown(flash::events::KeyboardEvent& event);
  // A document at `referrer` is on the page's own site.
  bool askedFromOwnSite(const std::string& referrer) const;
  static void setBannerAvailable(bool available);

  int delay;
  int pageWidth, pageHeight;
  bool reloadOnClose;
  bool nativeLinks;
  bool _ready = false;
  std::shared_ptr<flash::media::StageWebView> webView;
  std::string _url;
  // The site of the view's first page, after its redirects (none until it shows).
  std::optional<std::string> ownSite;
  std::shared_ptr<flash::utils::Timer> loadTimer;
};

}  // namespace quillhaven::modules::h5
