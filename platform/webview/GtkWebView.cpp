#include "platform/webview/GtkWebView.h"

#ifdef MOSSGATE_HAVE_WEBKIT

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/net/WebAddress.h"
#include "platform/ui/Keyboard.h"

namespace flash::media {

namespace {

struct Gtk {
  bool started = false;
  GdkWindow* parent = nullptr;  // the game's window, as GDK sees it
  GtkWebView::Placement placement;
  GtkWebView::KeyHandler onKey;
  std::vector<GtkWebView::Impl*> views;
  // Keys the views took for the game, handed over after GTK's turn.
  struct Key {
    unsigned code;
    bool down;
  };
  std::vector<Key> taken;
};

Gtk& gtk() {
  static auto* g = new Gtk();
  return *g;
}

}  // namespace

struct GtkWebView::Impl {
  WebViewHost& host;
  GtkWidget* popup = nullptr;
  WebKitWebView* view = nullptr;
  std::string expected;  // the address the view was told to load, until its navigation is decided
  bool ownStart = false;  // the next load of the page is one the view was told to make
  // Page loads allowed before they started (steps through the history, the
  // page's own same-document steps the host allowed): their start asks nothing.
  std::set<std::string> allowed;
  // Navigations the page or a frame asked for, not yet known to be the
  // page's own: address -> who asked. Only one that then starts as the
  // page's load is the page's navigation; a frame's never starts one.
  std::map<std::string, std::string> asked;
  // The address shown. WebKit's own says where a refused step within the
  // document would have gone, and keeps saying it: the view tracks its own.
  std::string at;
  std::set<std::string> refusedSteps;  // refused steps within the document
  bool failed = false;
  bool stopped = false;  // the load under way was refused: its end is no page
  bool backspaceTaken = false;
  int pendingBack = 0;
  bool shown = false;
  std::weak_ptr<display::Stage> stage;
  geom::Rectangle viewPort;

  explicit Impl(WebViewHost& h) : host(h) {}

  void build() {
    popup = gtk_window_new(GTK_WINDOW_POPUP);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(popup), GTK_WIDGET(view));
    g_signal_connect(view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(&Impl::onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&Impl::onLoadFailed), this);
    g_signal_connect(view, "create", G_CALLBACK(&Impl::onCreate), this);
    g_signal_connect(view, "notify::uri", G_CALLBACK(&Impl::onUri), this);
    // Ahead of the view's own handling: the back key is the game's.
    g_signal_connect(view, "key-press-event", G_CALLBACK(&Impl::onKey), this);
    g_signal_connect(view, "key-release-event", G_CALLBACK(&Impl::onKey), this);
    gtk_widget_realize(popup);
    // Inside the game's window: it moves and stacks with it.
    gdk_window_reparent(gtk_widget_get_window(popup), gtk().parent, 0, 0);
    gtk_widget_show(GTK_WIDGET(view));
  }

  void destroy() {
    if (!popup) return;
    g_signal_handlers_disconnect_by_data(view, this);
    gtk_widget_destroy(popup);
    popup = nullptr;
    view = nullptr;
  }

  void place() {
    if (!popup) return;
    auto s = stage.lock();
    if (!s || !shown) {
      gtk_widget_hide(popup);
      return;
    }
    const geom::Rectangle r = gtk().placement(*s, viewPort);
    const int x = static_cast<int>(std::lround(r.x)), y = static_cast<int>(std::lround(r.y));
    const int w = std::max(1, static_cast<int>(std::lround(r.width))), h = std::max(1, static_cast<int>(std::lround(r.height)));
    gtk_window_resize(GTK_WINDOW(popup), w, h);
    gtk_widget_set_size_request(GTK_WIDGET(view), w, h);
    gtk_widget_show(popup);
    gdk_window_move_resize(gtk_widget_get_window(popup), x, y, w, h);
    gtk_widget_queue_draw(GTK_WIDGET(view));
  }

  void stepBack() {
    if (pendingBack == 0 || !view) return;
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, -pendingBack);
    pendingBack = 0;
    if (item) webkit_web_view_go_to_back_forward_list_item(view, item);
  }

  std::string webkitUri() const {
    const gchar* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri ? uri : "";
  }
  std::string currentUri() const { return at.empty() ? webkitUri() : at; }

  static void onUri(WebKitWebView*, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string uri = self->webkitUri();
    if (!self->refusedSteps.count(net::WebAddress::normalized(uri))) self->at = uri;
  }

  // Asks the host about the page's navigation; false: refused.
  bool ask(const std::string& uri, const std::string& referrer) {
    return host.pageNavigating(uri, referrer) && net::WebAddress::isWeb(uri);
  }

  static std::string referrerOf(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer ? referrer : "";
  }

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
    // Redirects belong to the load they redirect, whoever started it.
    if (webkit_navigation_action_is_redirect(action)) return FALSE;
    if (kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) {
      self->allowed.insert(normal);
      return FALSE;
    }
    if (!self->expected.empty() && normal == self->expected) {
      self->expected.clear();
      return FALSE;
    }
    const std::string referrer = referrerOf(request);
    const std::string scheme = net::WebAddress::scheme(uri);
    const bool web = net::WebAddress::isWeb(uri);
    if (!web && (scheme == "about" || scheme == "data" || scheme == "blob")) return FALSE;  // a frame's own content
    const bool userAction = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                            kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                            kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    g_object_ref(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Another window would be outside the view: the page goes there itself.
      webkit_policy_decision_ignore(decision);
      if (self->ask(uri, referrer)) self->loadAsked(uri);
    } else if (!web) {
      // Somewhere a browser would hand to another program: asked for when a
      // person followed it, never loaded here.
      webkit_policy_decision_ignore(decision);
      if (userAction) self->ask(uri, referrer);
    } else if (kind != WEBKIT_NAVIGATION_TYPE_RELOAD && uri.find('#') != std::string::npos &&
               net::WebAddress::sameDocument(self->currentUri(), uri)) {
      // A step within the page's document: it starts no load to wait for.
      if (self->ask(uri, referrer)) {
        self->allowed.insert(normal);
        self->refusedSteps.erase(normal);
        webkit_policy_decision_use(decision);
      } else {
        if (self->refusedSteps.size() > 64) self->refusedSteps.clear();
        self->refusedSteps.insert(normal);
        webkit_policy_decision_ignore(decision);
      }
    } else {
      // The page's or a frame's: told apart when the page's load starts.
      if (self->asked.size() > 64) self->asked.clear();
      self->asked[normal] = referrer;
      webkit_policy_decision_use(decision);
    }
    g_object_unref(decision);
    return TRUE;
  }

  void loadAsked(const std::string& uri) {
    expected = net::WebAddress::normalized(uri);
    ownStart = true;
    webkit_web_view_load_uri(view, uri.c_str());
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // A load of the page starts: one the view was told to make, a step through
  // its history, or a navigation the page asked for, which the host decides.
  void started() {
    const std::string uri = webkitUri();  // the address being loaded
    const std::string normal = net::WebAddress::normalized(uri);
    const bool own = ownStart || allowed.count(normal) > 0;
    ownStart = false;
    allowed.clear();
    auto it = asked.find(normal);
    const std::string referrer = it == asked.end() ? std::string() : it->second;
    asked.clear();
    if (own) return;
    if (!ask(uri, referrer)) {
      stopped = true;
      if (view) webkit_web_view_stop_loading(view);
    }
  }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
      self->failed = false;
      self->stopped = false;
      self->started();
      return;
    }
    if (self->stopped) {
      if (event == WEBKIT_LOAD_FINISHED) self->stopped = false;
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
    // A navigation the page was refused ends as a cancelled load: no failure.
    if (self->stopped || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return FALSE;
    self->failed = true;
    self->host.pageFailed(std::string("Error #2032: Stream Error. URL: ") + (uri ? uri : "") + " (" +
                          (error ? error->message : "failed") + ")");
    return FALSE;
  }

  // The keyboard follows the pointer into the view; the back key (Escape,
  // and Backspace where it would not edit text) stays the game's.
  static gboolean onKey(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const bool down = key->type == GDK_KEY_PRESS;
    bool back = false;
    if (key->keyval == GDK_KEY_Escape) {
      back = true;
    } else if (key->keyval == GDK_KEY_BackSpace) {
      // The editor offers pasting exactly where the focus is in a text field
      // or other editable place: there Backspace deletes.
      if (down) self->backspaceTaken = !webkit_editor_state_is_paste_available(webkit_web_view_get_editor_state(self->view));
      back = self->backspaceTaken;
    }
    if (!back) return FALSE;
    gtk().taken.push_back({ui::Keyboard::BACK, down});
    return TRUE;
  }
};

bool GtkWebView::available() { return true; }

bool GtkWebView::start(unsigned long x11Window, Placement placement, KeyHandler keys) {
  auto& g = gtk();
  if (g.started) return true;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  g.parent = gdk_x11_window_foreign_new_for_display(display, x11Window);
  if (!g.parent) return false;
  g.placement = std::move(placement);
  g.onKey = std::move(keys);
  g.started = true;
  return true;
}

void GtkWebView::pump(bool moved) {
  auto& g = gtk();
  if (!g.started) return;
  for (auto* v : g.views) {
    v->stepBack();
    if (moved) v->place();
  }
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
  impl_->shown = true;
  impl_->place();
}

void GtkWebView::hide() {
  impl_->shown = false;
  impl_->place();
}

}  // namespace flash::media

#else

namespace flash::media {

bool GtkWebView::available() { return false; }
bool GtkWebView::start(unsigned long, Placement, KeyHandler) { return false; }
void GtkWebView::pump(bool) {}
void GtkWebView::stop() {}
std::unique_ptr<WebViewBackend> GtkWebView::make(WebViewHost&) { return nullptr; }

}  // namespace flash::media

#endif
