#pragma once
// Opens an address in the desktop's browser, for links out of the game.
//
// Only http and https addresses without control characters are accepted
// (an address holding a NUL is refused whole: the opener would read it only
// up to the NUL); anything else is refused with a warning on stderr.
// Accepted addresses are always recorded (see navigatedURLs()); they are
// opened only when opening is switched on (the
// window does this), with the desktop opener `xdg-open` started directly —
// no shell — with the address as its one argument. The runtime log says
// which: "mossgate: link recorded: URL", "mossgate: link opened: URL", or
// "mossgate: link not opened: URL (cannot start xdg-open: ...)"; an opener
// that started but failed adds "mossgate: xdg-open did not open URL (exit
// status N)" when it ends. A failure line (refused, not opened, did not
// open) names the address without its query.

#include <memory>
#include <string>
#include <vector>

#include "platform/net/URLRequest.h"

namespace flash::net {

// `window` is accepted for compatibility and ignored (the opener chooses).
// Returns true when the address was accepted. A GET request's data
// (URLVariables or a string) is appended as the query.
bool navigateToURL(const std::shared_ptr<URLRequest>& request, const std::string& window = "");

// The accepted addresses, oldest first, and clearing them (tests).
std::vector<std::string> navigatedURLs();
void clearNavigatedURLs();

// Off by default (headless runs and tests only record).
void setNavigateOpensBrowser(bool open);
bool navigateOpensBrowser();

// Switches opening on for its lifetime (the window's run), then back to what
// it was.
class OpenLinksInBrowser {
 public:
  OpenLinksInBrowser() : was_(navigateOpensBrowser()) { setNavigateOpensBrowser(true); }
  ~OpenLinksInBrowser() { setNavigateOpensBrowser(was_); }
  OpenLinksInBrowser(const OpenLinksInBrowser&) = delete;
  OpenLinksInBrowser& operator=(const OpenLinksInBrowser&) = delete;

 private:
  bool was_;
};

}  // namespace flash::net
