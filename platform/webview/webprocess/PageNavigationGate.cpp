// Loaded by WebKit's web process for the window's web views (GtkWebView).
//
// A load of the page itself (its top frame) that the page started (a link,
// a script, a form, a refresh, a frame sending the page elsewhere) does not
// leave the web process: its request is turned to an address that loads
// nothing (kHeldAddress; a request merely cancelled would show an empty
// page instead of the page), and the view is told where the page wanted to
// go and which document asked.
// The view then asks the game, and loads the address itself when the game
// lets it. Frames' loads, redirects, the loads the view was told to make
// and steps through the history go on untouched.
//
// The request says which is which, as the web process sends it: its
// Sec-Fetch-Dest is "document" only for the top frame ("iframe" or "frame"
// for frames), and its Sec-Fetch-Site is "none" only for loads the browser
// started (the view's own loads and steps through the history), never for
// one a page started.

#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "platform/webview/PageNavigationMessage.h"

namespace {

const char* header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedFrom, gpointer) {
  if (redirectedFrom) return FALSE;  // a redirect belongs to its load
  const char* dest = header(request, "Sec-Fetch-Dest");
  const char* site = header(request, "Sec-Fetch-Site");
  if (!dest || std::strcmp(dest, "document") != 0) return FALSE;
  if (!site || std::strcmp(site, "none") == 0) return FALSE;
  const char* referrer = header(request, "Referer");
  GVariant* where = g_variant_new("(ss)", webkit_uri_request_get_uri(request), referrer ? referrer : "");
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(flash::media::kPageNavigationMessage, where),
                                       nullptr, nullptr, nullptr);
  webkit_uri_request_set_uri(request, flash::media::kHeldAddress);
  return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
