#include "platform/webview/GtkWebView.h"

#ifdef MOSSGATE_HAVE_WEBKIT

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/Keyboard.h"
#include "platform/webview/PageNavigationProtocol.h"

namespace flash::media {

namespace {

struct Gtk {
  bool started = false;
  GdkWindow* parent = nullptr;  // the game's window, as GDK sees it
  int gameConnection = -1;      // the game window's own connection to the X server
  GtkWebView::Placement placement;
  GtkWebView::KeyHandler onKey;
  std::vector<GtkWebView::Impl*> views;
  // Keys the views took for the game, handed over after GTK's turn.
  struct Key {
    unsigned code;
    bool down;
  };
  std::vector<Key> taken;
  // Events from the X server being handled now (WebKit hands a key the page
  // did not use on to GTK again, from outside this count).
  int fromServer = 0;
  uint64_t shows = 0;  // views shown so far, to order them
};

Gtk& gtk() {
  static auto* g = new Gtk();
  return *g;
}

void dispatchFromServer(GdkEvent* event, gpointer) {
  ++gtk().fromServer;
  gtk_main_do_event(event);
  --gtk().fromServer;
}

// Where the web process finds the view's own part (PageNavigationGate): the
// folder webkit-extensions beside the program. "" when it is not there.
std::string webProcessModules() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  const auto folder = program.parent_path() / "webkit-extensions";
  return std::filesystem::exists(folder / "libmossgate_webprocess.so", error) ? folder.string() : "";
}

// The game's side of the web process's questions (PageNavigationProtocol.h):
// a Unix socket in a folder of its own that only this user can enter, made
// once a process (the web processes are told its path when they start),
// answered on GLib's loop, so on the game's thread. A peer that is not this
// user is not listened to.
char answerQuestion(const NavigationQuestion& q);

struct Channel {
  std::string folder;
  std::string path;
  int listening = -1;
  struct Peer {
    std::string unread;
  };
  std::map<int, Peer> peers;

  static Channel& get() {
    static auto* c = new Channel();
    return *c;
  }

  // The socket's path, or "" when it cannot be made.
  std::string open() {
    if (listening >= 0) return path;
    // The user's runtime folder where there is one, else the temporary one.
    const char* runtime = g_get_user_runtime_dir();
    for (const std::string& base : {std::string(runtime ? runtime : ""), std::string(g_get_tmp_dir())}) {
      std::string pattern = base + "/mossgate-pages-XXXXXX";
      if (!base.empty() && g_mkdtemp_full(pattern.data(), 0700)) {
        folder = pattern;
        break;
      }
    }
    if (folder.empty()) return close("no folder for it");
    path = folder + "/gate";
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return close("the socket's path is too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0 || ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 16) != 0)
      return close(std::strerror(errno));
    g_unix_fd_add(listening, G_IO_IN, &Channel::onPeer, this);
    std::atexit([] { Channel::get().remove(); });
    return path;
  }

  std::string close(const char* why) {
    std::cerr << "mossgate: cannot make the pages' socket: " << why << "\n";
    if (listening >= 0) ::close(listening);
    listening = -1;
    remove();
    return "";
  }

  void remove() {
    if (!path.empty()) ::unlink(path.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
    path.clear();
    folder.clear();
  }

  static gboolean onPeer(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Channel*>(data);
    const int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return G_SOURCE_CONTINUE;
    ucred who{};
    socklen_t size = sizeof who;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &who, &size) != 0 || who.uid != ::getuid()) {
      ::close(peer);
      return G_SOURCE_CONTINUE;
    }
    self->peers[peer] = {};
    g_unix_fd_add(peer, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &Channel::onQuestion, self);
    return G_SOURCE_CONTINUE;
  }

  static gboolean onQuestion(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Channel*>(data);
    auto it = self->peers.find(fd);
    if (it == self->peers.end()) return G_SOURCE_REMOVE;
    std::string& unread = it->second.unread;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        unread.append(buffer, static_cast<size_t>(n));
        if (unread.size() > kMaxQuestion + 4) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return self->end(fd);  // the web process is gone
    }
    for (;;) {
      const std::optional<size_t> length = questionLength(unread);
      if (!length) return self->end(fd);
      if (*length == 0) return G_SOURCE_CONTINUE;
      const std::optional<NavigationQuestion> q = decodeQuestion(std::string_view(unread).substr(0, *length));
      unread.erase(0, *length);
      if (!q) return self->end(fd);
      const std::string answer = encodeAnswer(q->serial, answerQuestion(*q));
      // The answer's few bytes fit in the socket's buffer; a peer that does
      // not read them has given up on the question already.
      if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
        return self->end(fd);
    }
  }

  gboolean end(int fd) {
    ::close(fd);
    peers.erase(fd);
    return G_SOURCE_REMOVE;
  }
};

// Input waits at most this long for what was given before it to reach the
// page (a click on no document, a page that hangs), then follows anyway.
constexpr gint64 kInputWaitUs = 2000 * 1000;

// Runs in every frame of every page, apart from the page's own scripts: it
// tells the view what input reached the page.
constexpr const char* kInputWorld = "mossgate";
constexpr const char* kInputHandler = "mossgateInput";
constexpr const char* kInputScript =
    "(function() {"
    "  function reached(e) { if (e.isTrusted) window.webkit.messageHandlers.mossgateInput.postMessage(e.type); }"
    "  for (var type of ['mousedown', 'mouseup', 'keydown', 'keyup']) addEventListener(type, reached, true);"
    "})();";

}  // namespace

struct GtkWebView::Impl {
  WebViewHost& host;
  GtkWidget* popup = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  std::string expected;  // the address the view was told to load, until its request is asked about
  // The address shown. A step within the document that the game refused
  // is taken back, and not shown meanwhile: the view tracks its own.
  std::string at;
  std::set<std::string> refusedSteps;  // refused steps within the document
  // Addresses WebKit was asked to step to through the history (by the view,
  // or by the page's own history.back()): their loads are not asked about.
  std::set<std::string> historySteps;
  // Steps within the top document's address that some frame asked for: a
  // step of the top frame's own shows as the view's new address, which is
  // when it is asked about (with the Referer kept here). A frame's never does.
  struct Step {
    std::string normal;
    std::string referrer;
  };
  std::vector<Step> mayStep;
  // The last load the game decided on, and how: an answer that came too
  // late for the web process is followed without asking again.
  std::pair<std::string, char> answered;
  // A new window the page opened (address, who asked), followed on the next
  // pump; one for each press of a button or key given to the page, as
  // browsers let pages open windows only on the person's action.
  std::optional<std::pair<std::string, std::string>> opened;
  bool mayOpen = false;
  bool failed = false;
  bool cancelled = false;  // the load under way was cancelled: its end is no page
  int pendingBack = 0;
  bool shown = false;
  uint64_t shownAt = 0;     // when it was last shown (Gtk::shows)
  struct Box {
    int x = 0, y = 0, w = 1, h = 1;
    bool holds(const Box& b) const { return b.x >= x && b.y >= y && b.x + b.w <= x + w && b.y + b.h <= y + h; }
  };
  Box box;  // where it is in the game's window, while shown
  std::weak_ptr<display::Stage> stage;
  geom::Rectangle viewPort;
  // Input keeps its order. WebKit sends the pointer's presses and the keys
  // to the page in queues of their own (a click waits for the pointer's
  // last move to be handled, keys go at once), so a click waits here for
  // the keys given before it to reach the page, and keys for the clicks;
  // whatever waits is held, in the order it came.
  std::deque<GdkEvent*> held;
  int clicksOnTheWay = 0;  // presses and releases given to the page, not yet seen there
  int keysOnTheWay = 0;    // keys likewise
  gint64 lastGiven = 0;    // when input was last given to the page
  bool replaying = false;  // handing held input to the view
  bool backspaceDown = false;  // a Backspace the page did not use went to the game

  explicit Impl(WebViewHost& h) : host(h) {}

  void build() {
    popup = gtk_window_new(GTK_WINDOW_POPUP);
    content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_in_world(content, kInputHandler, kInputWorld);
    g_signal_connect(content, (std::string("script-message-received::") + kInputHandler).c_str(),
                     G_CALLBACK(&Impl::onInputReached), this);
    WebKitUserScript* script =
        webkit_user_script_new_for_world(kInputScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kInputWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    gtk_container_add(GTK_CONTAINER(popup), GTK_WIDGET(view));
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(&Impl::onPageMessage), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&Impl::onLoadFailed), this);
    g_signal_connect(view, "create", G_CALLBACK(&Impl::onCreate), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&Impl::onUri), this);
    // Ahead of the view's own handling: input waits its turn, and Escape is
    // the game's.
    g_signal_connect(view, "key-press-event", G_CALLBACK(&Impl::onKey), this);
    g_signal_connect(view, "key-release-event", G_CALLBACK(&Impl::onKey), this);
    g_signal_connect(view, "button-press-event", G_CALLBACK(&Impl::onButton), this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(&Impl::onButton), this);
    // After it: a key the page did not use.
    g_signal_connect_after(view, "key-press-event", G_CALLBACK(&Impl::onKeyUnused), this);
    g_signal_connect_after(view, "key-release-event", G_CALLBACK(&Impl::onKeyUnused), this);
    gtk_widget_realize(popup);
    // Inside the game's window: it moves and stacks with it.
    gdk_window_reparent(gtk_widget_get_window(popup), gtk().parent, 0, 0);
    gtk_widget_show(GTK_WIDGET(view));
  }

  void destroy() {
    for (GdkEvent* e : held) gdk_event_free(e);
    held.clear();
    if (!popup) return;
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(content, this);
    gtk_widget_destroy(popup);
    g_object_unref(content);
    popup = nullptr;
    view = nullptr;
    content = nullptr;
  }

  bool showing() const { return popup && shown && !stage.expired(); }

  // Places every view. A window shown inside the whole of an earlier one
  // stays unpainted on this display (measured: a page over the full-screen
  // app wall shows black, a page over part of another shows), so the
  // earlier one is hidden while the later one lies within it, as an ad
  // that covers the page it is shown over. Views not shown are hidden.
  static void placeAll() {
    auto& g = gtk();
    std::vector<Impl*> order;
    for (auto* v : g.views)
      if (v->showing()) {
        const geom::Rectangle r = g.placement(*v->stage.lock(), v->viewPort);
        v->box = {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                  std::max(1, static_cast<int>(std::lround(r.width))), std::max(1, static_cast<int>(std::lround(r.height)))};
        order.push_back(v);
      } else if (v->popup) {
        gtk_widget_hide(v->popup);
      }
    std::stable_sort(order.begin(), order.end(), [](Impl* a, Impl* b) { return a->shownAt < b->shownAt; });
    for (size_t i = 0; i < order.size(); ++i) {
      Impl* v = order[i];
      const bool covered = std::any_of(order.begin() + static_cast<std::ptrdiff_t>(i) + 1, order.end(),
                                       [v](Impl* later) { return v->box.holds(later->box); });
      if (covered) {
        gtk_widget_hide(v->popup);
        continue;
      }
      gtk_window_resize(GTK_WINDOW(v->popup), v->box.w, v->box.h);
      gtk_widget_set_size_request(GTK_WIDGET(v->view), v->box.w, v->box.h);
      gtk_widget_show(v->popup);
      gdk_window_move_resize(gtk_widget_get_window(v->popup), v->box.x, v->box.y, v->box.w, v->box.h);
      gdk_window_raise(gtk_widget_get_window(v->popup));
      gtk_widget_queue_draw(GTK_WIDGET(v->view));
    }
  }

  // The work of a pump that is the view's own, before GTK's turn.
  void beforePump() {
    stepBack();
    followOpened();
    if ((clicksOnTheWay > 0 || keysOnTheWay > 0) && g_get_monotonic_time() - lastGiven > kInputWaitUs) {
      clicksOnTheWay = keysOnTheWay = 0;
      release();
    }
  }

  void stepBack() {
    if (pendingBack == 0 || !view) return;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, -pendingBack);
    pendingBack = 0;
    if (item) webkit_web_view_go_to_back_forward_list_item(view, item);
  }

  void followOpened() {
    if (!opened) return;
    const auto [uri, referrer] = *opened;
    opened.reset();
    if (view && ask(uri, referrer)) loadAsked(uri);
  }

  std::string webkitUri() const {
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri ? uri : "";
  }
  std::string currentUri() const { return at.empty() ? webkitUri() : at; }

  // The view shows another address: a load's, a step through the history,
  // the page's own history.pushState, or a step of the top frame within its
  // document, which is asked about now. A refused step is taken back.
  static void onUri(WebKitWebView*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string uri = self->webkitUri();
    // WebKit names a stopped load while it fails.
    if (!net::WebAddress::isWeb(uri)) return;
    const std::string normal = net::WebAddress::normalized(uri);
    auto step = std::find_if(self->mayStep.begin(), self->mayStep.end(),
                             [&](const Step& s) { return s.normal == normal; });
    if (step == self->mayStep.end()) {
      if (!self->refusedSteps.count(normal)) self->at = uri;
      return;
    }
    const std::string referrer = step->referrer;
    self->mayStep.erase(step);
    const int backBefore = self->pendingBack;
    if (self->ask(uri, referrer)) {
      self->refusedSteps.erase(normal);
      self->at = uri;
      return;
    }
    // Taken back on the next pump, unless the game moved through the
    // history itself (a page closed at its first page).
    if (!self->view || self->pendingBack != backBefore) return;
    if (self->refusedSteps.size() > 64) self->refusedSteps.clear();
    self->refusedSteps.insert(normal);
    ++self->pendingBack;
  }

  // Asks the host about the page's navigation; false: refused.
  bool ask(const std::string& uri, const std::string& referrer) {
    return host.pageNavigating(uri, referrer) && net::WebAddress::isWeb(uri);
  }

  // The web process asks about a load of another document in the top frame
  // before its request leaves: the view's own loads and steps through the
  // history go on, the page's own are the game's to decide.
  char answer(const NavigationQuestion& q) {
    const std::string normal = net::WebAddress::normalized(q.uri);
    if (!expected.empty() && normal == expected) {
      expected.clear();
      return kGoOn;
    }
    if (historySteps.erase(normal)) return kGoOn;
    mayStep.clear();
    const char verdict = ask(q.uri, q.referrer) ? kGoOn : kStop;
    answered = {normal, verdict};
    return verdict;
  }

  static std::string referrerOf(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer ? referrer : "";
  }

  // Navigations of the page and of its frames alike, which WebKit does not
  // tell apart here: nothing that goes to a web address is decided here.
  // Loads of another document are asked about by the web process
  // (answer()), steps within the top document when the view shows them
  // (onUri). Decided here: new windows, and addresses that are no web pages.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    const std::string normal = net::WebAddress::normalized(uri);
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const std::string referrer = referrerOf(request);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Another window would be outside the view: the page goes there itself.
      webkit_policy_decision_ignore(decision);
      self->pageOpened(uri, referrer, webkit_navigation_action_is_user_gesture(action));
      return TRUE;
    }
    // Redirects belong to the load they redirect, whoever started it.
    if (webkit_navigation_action_is_redirect(action)) return FALSE;
    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
      if (self->historySteps.size() > 64) self->historySteps.clear();
      self->historySteps.insert(normal);
      return FALSE;
    }
    const std::string scheme = net::WebAddress::scheme(uri);
    if (!net::WebAddress::isWeb(uri)) {
      if (scheme == "about" || scheme == "data" || scheme == "blob") return FALSE;  // a frame's own content
      // Somewhere a browser would hand to another program: asked for when a
      // person followed it, never loaded here.
      const bool userAction = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                              kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                              kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
      g_object_ref(decision);
      webkit_policy_decision_ignore(decision);
      if (userAction) self->ask(uri, referrer);
      g_object_unref(decision);
      return TRUE;
    }
    if (kind != WEBKIT_NAVIGATION_TYPE_RELOAD && uri.find('#') != std::string::npos && normal != self->expected &&
        net::WebAddress::sameDocument(self->currentUri(), uri)) {
      if (self->mayStep.size() >= 16) self->mayStep.erase(self->mayStep.begin());
      self->mayStep.push_back({normal, referrer});
    }
    return FALSE;
  }

  // The web process could not ask (PageNavigationProtocol.h): it stopped the
  // load and tells the view, which asks the game now and loads the address
  // itself when it may.
  static gboolean onPageMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (std::strcmp(webkit_user_message_get_name(message), kPageNavigationMessage) != 0) return FALSE;
    GVariant* where = webkit_user_message_get_parameters(message);
    if (!where || !g_variant_is_of_type(where, G_VARIANT_TYPE("(ss)"))) return TRUE;
    const char* uri = nullptr;
    const char* referrer = nullptr;
    g_variant_get(where, "(&s&s)", &uri, &referrer);
    if (net::WebAddress::normalized(uri) == self->expected) {
      // The view's own load, which it cannot make without the check.
      self->expected.clear();
      self->host.pageFailed(std::string("Error #2032: Stream Error. URL: ") + net::WebAddress::withoutQuery(uri) + " (the page could not be checked)");
      return TRUE;
    }
    if (self->answered.first == net::WebAddress::normalized(uri)) {
      const bool go = self->answered.second == kGoOn;
      self->answered = {};
      if (go) self->loadAsked(uri);
      return TRUE;
    }
    if (self->ask(uri, referrer)) self->loadAsked(uri);
    return TRUE;
  }

  void loadAsked(const std::string& uri) {
    expected = net::WebAddress::normalized(uri);
    webkit_web_view_load_uri(view, uri.c_str());
  }

  // A new window the page opens (a link to one, window.open): kept to be
  // followed on the next pump when the person's press allows one; any more
  // are dropped at once, however many the page asks for.
  void pageOpened(const std::string& uri, const std::string& referrer, bool gesture) {
    if (!gesture || !mayOpen || !net::WebAddress::isWeb(uri)) return;
    mayOpen = false;
    opened.emplace(uri, referrer);
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri) self->pageOpened(uri, referrerOf(request), webkit_navigation_action_is_user_gesture(action));
    return nullptr;
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->failed = false;
      self->cancelled = false;
      self->mayStep.clear();
      return;
    }
    if (self->cancelled) {
      if (event == WEBKIT_LOAD_FINISHED) self->cancelled = false;
      return;
    }
    if (event == WEBKIT_LOAD_COMMITTED) {
      const gchar* uri = webkit_web_view_get_uri(view);
      self->at = uri ? uri : "";
      self->refusedSteps.clear();
      self->host.locationChanged(self->at);
    }
    if (event == WEBKIT_LOAD_FINISHED && !self->failed) self->host.pageLoaded();
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A load the web process kept back: no failure, no page, and no error
    // page in place of the page.
    if (uri && std::strcmp(uri, kHeldAddress) == 0) {
      self->cancelled = true;
      return TRUE;
    }
    // A load given up for another: the same without the error page.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      self->cancelled = true;
      return FALSE;
    }
    self->failed = true;
    self->host.pageFailed(std::string("Error #2032: Stream Error. URL: ") + net::WebAddress::withoutQuery(uri ? uri : "") + " (" +
                          (error ? error->message : "failed") + ")");
    return FALSE;
  }

  // ---- input ----

  static bool isKey(const GdkEvent* e) { return e->type == GDK_KEY_PRESS || e->type == GDK_KEY_RELEASE; }
  // Whether input of this kind may go to the page now.
  bool mayGo(bool key) const { return key ? clicksOnTheWay == 0 : keysOnTheWay == 0; }
  void given(bool key) {
    ++(key ? keysOnTheWay : clicksOnTheWay);
    lastGiven = g_get_monotonic_time();
  }
  // Input from the X server waits when input is held, or when input of the
  // other kind is on its way; false: it goes on.
  bool hold(GdkEvent* e) {
    if (replaying || (held.empty() && mayGo(isKey(e)))) return false;
    held.push_back(gdk_event_copy(e));
    return true;
  }

  // Hands held input to the view, in the order it came, as far as it may go.
  void release() {
    while (!held.empty() && view && mayGo(isKey(held.front()))) {
      GdkEvent* e = held.front();
      held.pop_front();
      replaying = true;
      gtk_main_do_event(e);
      replaying = false;
      gdk_event_free(e);
    }
  }

  // Input reached the page.
  static void onInputReached(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    gchar* type = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    const bool key = type && std::strncmp(type, "key", 3) == 0;
    g_free(type);
    int& onTheWay = key ? self->keysOnTheWay : self->clicksOnTheWay;
    if (onTheWay > 0) --onTheWay;
    self->release();
  }

  static gboolean onButton(GtkWidget*, GdkEventButton* button, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->hold(reinterpret_cast<GdkEvent*>(button))) return TRUE;
    if (button->type == GDK_BUTTON_PRESS || button->type == GDK_BUTTON_RELEASE) self->given(false);
    if (button->type == GDK_BUTTON_PRESS) self->mayOpen = true;
    return FALSE;
  }

  // Keys go to the page in their turn; Escape is the game's back key.
  static gboolean onKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Neither from the X server nor held: a key the page did not use, which
    // WebKit hands on; onKeyUnused hears it.
    if (gtk().fromServer == 0 && !self->replaying) return FALSE;
    if (self->hold(reinterpret_cast<GdkEvent*>(key))) return TRUE;
    if (key->keyval == GDK_KEY_Escape) {
      gtk().taken.push_back({ui::Keyboard::BACK, key->type == GDK_KEY_PRESS});
      return TRUE;
    }
    self->given(true);
    if (key->type == GDK_KEY_PRESS) self->mayOpen = true;
    return FALSE;
  }

  // A key the page did not use: Backspace outside anything editable is the
  // game's back key.
  static gboolean onKeyUnused(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (key->keyval != GDK_KEY_BackSpace) return FALSE;
    const bool down = key->type == GDK_KEY_PRESS;
    if (down || self->backspaceDown) gtk().taken.push_back({ui::Keyboard::BACK, down});
    self->backspaceDown = down;
    return TRUE;
  }
};

namespace {

char answerQuestion(const NavigationQuestion& q) {
  for (auto* v : gtk().views)
    if (v->view && webkit_web_view_get_page_id(v->view) == q.page) return v->answer(q);
  return kStop;  // a view that is gone goes nowhere
}

}  // namespace

bool GtkWebView::available() { return true; }

bool GtkWebView::start(unsigned long x11Window, void* x11Display, Placement placement, KeyHandler keys) {
  auto& g = gtk();
  if (g.started) return true;
  // Once a process: GDK keeps (and never frees) the backends it is given.
  static const bool x11Only = [] {
    gdk_set_allowed_backends("x11");
    return true;
  }();
  (void)x11Only;
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  g.parent = gdk_x11_window_foreign_new_for_display(display, x11Window);
  if (!g.parent) return false;
  // The web process needs the view's own part to hold back the page's loads
  // until the game has been asked; without it pages show as the headless
  // view draws them. The folder is set once, before any web process starts.
  static const std::string modules = webProcessModules();
  if (modules.empty()) {
    std::cerr << "mossgate: webkit-extensions/libmossgate_webprocess.so is not beside the program; "
                 "pages show without a browser\n";
    return false;
  }
  static const bool modulesSet = [] {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_web_extensions_directory(context, modules.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                   g_variant_new_string(Channel::get().open().c_str()));
    return true;
  }();
  (void)modulesSet;
  // Tells the keys the page did not use (handed on by WebKit) from new ones.
  gdk_event_handler_set(&dispatchFromServer, nullptr, nullptr);
  g.gameConnection = x11Display ? XConnectionNumber(static_cast<Display*>(x11Display)) : -1;
  g.placement = std::move(placement);
  g.onKey = std::move(keys);
  g.started = true;
  return true;
}

void GtkWebView::wait(int ms) {
  auto& g = gtk();
  GMainContext* context = g_main_context_default();
  if (!g.started || !g_main_context_acquire(context)) {
    g_usleep(static_cast<gulong>(std::max(ms, 0)) * 1000);
    return;
  }
  // GLib's own turn, without running its sources (pump() does): how long
  // until one is due, and what it waits on. The game window's connection
  // is waited on too, so the window's own input ends the wait.
  gint priority = 0;
  if (!g_main_context_prepare(context, &priority)) {
    static std::vector<GPollFD> fds(16);
    gint timeout = -1;
    gint n = 0;
    while ((n = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
           static_cast<gint>(fds.size()) - 1)
      fds.resize(static_cast<size_t>(n) * 2);
    gint all = n;
    if (g.gameConnection >= 0) fds[static_cast<size_t>(all++)] = {g.gameConnection, G_IO_IN, 0};
    g_poll(fds.data(), static_cast<guint>(all), timeout < 0 ? ms : std::min(timeout, ms));
    g_main_context_check(context, priority, fds.data(), n);
  } else {
    g_main_context_check(context, priority, nullptr, 0);
  }
  g_main_context_release(context);
}

void GtkWebView::pump(bool moved) {
  auto& g = gtk();
  if (!g.started) return;
  // What a view does here may make or drop views (the host decides on a
  // page's new window).
  const std::vector<Impl*> views = g.views;
  for (auto* v : views) {
    if (std::find(g.views.begin(), g.views.end(), v) == g.views.end()) continue;
    v->beforePump();
  }
  if (moved) Impl::placeAll();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  // Outside GTK's handlers: what the game does with a key may close a view.
  std::vector<Gtk::Key> keys;
  keys.swap(g.taken);
  for (const auto& k : keys)
    if (g.onKey) g.onKey(k.code, k.down);
}

void GtkWebView::stop() {
  auto& g = gtk();
  if (!g.started) return;
  for (auto* v : g.views) v->destroy();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  g.started = false;
  g.placement = nullptr;
  g.onKey = nullptr;
  g.taken.clear();
}

std::unique_ptr<WebViewBackend> GtkWebView::make(WebViewHost& host) {
  if (!gtk().started) return nullptr;
  return std::make_unique<GtkWebView>(host);
}

GtkWebView::GtkWebView(WebViewHost& host) : impl_(std::make_unique<Impl>(host)) {
  impl_->build();
  gtk().views.push_back(impl_.get());
}

GtkWebView::~GtkWebView() {
  auto& v = gtk().views;
  v.erase(std::remove(v.begin(), v.end(), impl_.get()), v.end());
  impl_->destroy();
  if (gtk().started) Impl::placeAll();
}

void GtkWebView::load(const std::string& url) {
  if (!impl_->view) return;
  impl_->loadAsked(url);
}

void GtkWebView::navigate(const std::string& url) {
  if (!impl_->view) return;
  const std::string at = impl_->currentUri();
  const std::string resolved = net::WebAddress::resolve(at, url);
  if (!impl_->ask(resolved, at)) return;
  impl_->loadAsked(resolved);
}

std::string GtkWebView::location() const { return impl_->view ? impl_->currentUri() : std::string(); }

std::string GtkWebView::title() const {
  if (!impl_->view) return {};
  const gchar* t = webkit_web_view_get_title(impl_->view);
  return t ? t : "";
}

bool GtkWebView::canGoBack() const {
  if (!impl_->view) return false;
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(impl_->view);
  GList* back = webkit_back_forward_list_get_back_list(list);
  const int n = static_cast<int>(g_list_length(back));
  g_list_free(back);
  return n - impl_->pendingBack > 0;
}

void GtkWebView::goBack() {
  if (canGoBack()) ++impl_->pendingBack;
}

void GtkWebView::show(display::Stage& stage, const geom::Rectangle& viewPort) {
  impl_->stage = std::static_pointer_cast<display::Stage>(stage.shared_from_this());
  impl_->viewPort = viewPort;
  if (!impl_->shown) impl_->shownAt = ++gtk().shows;
  impl_->shown = true;
  Impl::placeAll();
}

void GtkWebView::hide() {
  impl_->shown = false;
  Impl::placeAll();
}

}  // namespace flash::media

#else

namespace flash::media {

bool GtkWebView::available() { return false; }
bool GtkWebView::start(unsigned long, void*, Placement, KeyHandler) { return false; }
void GtkWebView::wait(int) {}
void GtkWebView::pump(bool) {}
void GtkWebView::stop() {}
std::unique_ptr<WebViewBackend> GtkWebView::make(WebViewHost&) { return nullptr; }

}  // namespace flash::media

#endif
