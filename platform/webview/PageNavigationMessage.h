#pragma once
// What the web process tells a window's web view (GtkWebView) when the page
// started a load of its own that was kept back: a message of this name
// whose parameters are (ss), the address the page is going to and the
// Referer of its request ("" when none). The load kept back goes on to
// kHeldAddress, which no view shows: it fails at once, leaving the page
// as it was, and the view takes that failure for no page at all.

namespace flash::media {

inline constexpr const char* kPageNavigationMessage = "mossgate.page-navigation";
inline constexpr const char* kHeldAddress = "mossgate-held:";

}  // namespace flash::media
