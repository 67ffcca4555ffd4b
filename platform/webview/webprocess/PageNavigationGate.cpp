// Loaded by WebKit's web process for the window's web views (GtkWebView).
//
// Every load of another document in a page's top frame asks the game before
// its request leaves (PageNavigationProtocol.h): the request waits here for
// the answer, then goes on untouched or is turned to an address that loads
// nothing. Frames' loads, the page's other requests and redirects go on
// untouched. The view answers its own loads and steps through the history
// without asking the game.
//
// Which request is the top frame's document: WebKit names the address a top
// frame is going to as the page's address (WebKitWebPage:uri) as soon as
// that load starts, before its request is made, and does so for the top
// frame only; a frame's load never changes it. So the top frame's document
// request is the first request for the page's address after the address
// changed to it, not a redirect. The request of a load that was stopped
// leaves the page's address where the stopped load was going: a second try
// of the same address is known by that. Nothing here depends on headers
// WebKit sends only to some addresses (Sec-Fetch-*, sent only to https and
// loopback): it holds for plain http from every host.
//
// Why here and not in the view's "decide-policy" (measured with WebKitGTK
// 2.50, plain http from the machine's own address and from loopback):
// - decide-policy is raised for the page and its frames alike and says
//   nothing of which frame goes (its request carries the same headers for
//   both); a frame loading the page's own address plus "#[cmd_close]" looks
//   there exactly like the page stepping to it;
// - the page's address changes before the request is sent for a load of the
//   top frame (a link, a script, a form that posts, location.replace, a
//   refresh, a navigation while the document loads) and not at all for a
//   frame's; the request keeps the address's fragment;
// - a load stopped here and made again by the view loses what the page gave
//   it (a form's method and body, the Referer, replacing the history entry);
//   one that waits here for its answer keeps all of it.
// Steps within the top document make no request: the view asks about them
// when it shows them (GtkWebView), which a frame's own steps never do.
//
// A load that goes on the same address the page already shows (a reload, a
// frame loading the page's own address) is not asked: it goes nowhere else.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "platform/webview/PageNavigationProtocol.h"

namespace {

using flash::media::NavigationQuestion;

// The game's socket, one connection a web process.
struct Gate {
  std::string path;
  int fd = -1;
  uint32_t serial = 0;
  std::string unread;  // answers read and not yet taken
  bool said = false;   // that the socket cannot be used, said once

  void complain(const char* why) {
    if (said) return;
    said = true;
    std::fprintf(stderr, "mossgate: the page's loads are checked late: %s\n", why);
  }

  bool connectOnce() {
    if (fd >= 0) return true;
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
      complain("no socket of the game's was named");
      return false;
    }
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      complain(std::strerror(errno));
      return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
      complain("the game's socket does not answer");
      drop();
      return false;
    }
    return true;
  }

  void drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    unread.clear();
  }

  // The game's answer, or nullopt when none came.
  std::optional<char> ask(NavigationQuestion q) {
    if (!connectOnce()) return std::nullopt;
    q.serial = ++serial;
    const std::string out = flash::media::encodeQuestion(q);
    for (size_t sent = 0; sent < out.size();) {
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        complain("the game's socket was closed");
        drop();
        return std::nullopt;
      }
      sent += static_cast<size_t>(n);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(flash::media::kAnswerWaitMs);
    for (;;) {
      // An answer to a question given up on earlier is passed over.
      while (unread.size() >= flash::media::kAnswerLength) {
        uint32_t serialRead = 0;
        for (int i = 0; i < 4; ++i) serialRead |= static_cast<uint32_t>(static_cast<unsigned char>(unread[i])) << (8 * i);
        const char verdict = unread[4];
        unread.erase(0, flash::media::kAnswerLength);
        if (serialRead == q.serial) return verdict;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        complain("the game did not answer in time");
        return std::nullopt;
      }
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) continue;
      char buffer[64];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        complain("the game's socket was closed");
        drop();
        return std::nullopt;
      }
      unread.append(buffer, static_cast<size_t>(n));
    }
  }
};

Gate& gate() {
  static auto* g = new Gate();
  return *g;
}

// What the gate knows of one page.
struct PageState {
  std::string starting;     // the address a top-frame load started for, until its request
  std::string redirected;   // where a redirect of a load goes (no new load)
  std::string stopped;      // the address of the last load stopped
};

PageState& stateOf(WebKitWebPage* page) {
  auto* state = static_cast<PageState*>(g_object_get_data(G_OBJECT(page), "mossgate-gate"));
  if (!state) {
    state = new PageState();
    g_object_set_data_full(G_OBJECT(page), "mossgate-gate", state, [](gpointer p) { delete static_cast<PageState*>(p); });
  }
  return *state;
}

const char* header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  return headers ? soup_message_headers_get_one(headers, name) : nullptr;
}

void onPageAddress(WebKitWebPage* page, GParamSpec*, gpointer) {
  PageState& state = stateOf(page);
  const char* uri = webkit_web_page_get_uri(page);
  const std::string now = uri ? uri : "";
  if (!state.redirected.empty() && now == state.redirected) {
    state.redirected.clear();
    return;
  }
  state.starting = now;
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirectedFrom, gpointer) {
  PageState& state = stateOf(page);
  const char* requested = webkit_uri_request_get_uri(request);
  const std::string uri = requested ? requested : "";
  if (redirectedFrom) {
    // A redirect belongs to its load; the page's address follows it next.
    state.redirected = uri;
    state.starting.clear();
    return FALSE;
  }
  const char* pageUri = webkit_web_page_get_uri(page);
  if (!pageUri || uri != pageUri) return FALSE;
  if (uri != state.starting && uri != state.stopped) return FALSE;
  state.starting.clear();

  NavigationQuestion q;
  q.page = webkit_web_page_get_id(page);
  q.uri = uri;
  const char* referrer = header(request, "Referer");
  q.referrer = referrer ? referrer : "";
  const char* method = webkit_uri_request_get_http_method(request);
  q.method = method ? method : "GET";
  const std::optional<char> verdict = gate().ask(q);
  if (verdict == flash::media::kGoOn) {
    state.stopped.clear();
    return FALSE;
  }
  if (!verdict) {
    // No answer: the view is told, and asks the game when it can.
    GVariant* where = g_variant_new("(ss)", q.uri.c_str(), q.referrer.c_str());
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(flash::media::kPageNavigationMessage, where), nullptr, nullptr, nullptr);
  }
  state.stopped = uri;
  webkit_uri_request_set_uri(request, flash::media::kHeldAddress);
  return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "notify::uri", G_CALLBACK(onPageAddress), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  auto* value = const_cast<GVariant*>(data);
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) gate().path = g_variant_get_string(value, nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
