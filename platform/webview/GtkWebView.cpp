#include "platform/webview/GtkWebView.h"

#ifdef MOSSGATE_HAVE_WEBKIT

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/display/Stage.h"
#include "platform/net/WebAddress.h"

namespace flash::media {

namespace {

struct Gtk {
  bool started = false;
  GdkWindow* parent = nullptr;  // the game's window, as GDK sees it
  GtkWebView::Placement placement;
  std::vector<GtkWebView::Impl*> views;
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
  std::string expected;  // the address the view was told to load
  bool failed = false;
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

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return FALSE;
    if (!self->expected.empty() && uri == self->expected) {
      self->expected.clear();
      return FALSE;
    }
    // The page's own navigation: the host decides.
    g_object_ref(decision);
    const bool allowed = self->host.pageNavigating(uri) && net::WebAddress::isWeb(uri);
    if (!allowed) {
      webkit_policy_decision_ignore(decision);
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Another window would be outside the view: the page goes there itself.
      webkit_policy_decision_ignore(decision);
      webkit_web_view_load_uri(self->view, uri.c_str());
      self->expected = uri;
    } else {
      webkit_policy_decision_use(decision);
    }
    g_object_unref(decision);
    return TRUE;
  }

  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->failed = false;
    if (event == WEBKIT_LOAD_COMMITTED) {
      const gchar* uri = webkit_web_view_get_uri(view);
      self->host.locationChanged(uri ? uri : "");
    }
    if (event == WEBKIT_LOAD_FINISHED && !self->failed) self->host.pageLoaded();
  }

  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // A navigation the page was refused ends as a cancelled load: no failure.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return FALSE;
    self->failed = true;
    self->host.pageFailed(std::string("Error #2032: Stream Error. URL: ") + (uri ? uri : "") + " (" +
                          (error ? error->message : "failed") + ")");
    return FALSE;
  }
};

bool GtkWebView::available() { return true; }

bool GtkWebView::start(unsigned long x11Window, Placement placement) {
  auto& g = gtk();
  if (g.started) return true;
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  g.parent = gdk_x11_window_foreign_new_for_display(display, x11Window);
  if (!g.parent) return false;
  g.placement = std::move(placement);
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
}

void GtkWebView::stop() {
  auto& g = gtk();
  if (!g.started) return;
  for (auto* v : g.views) v->destroy();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g.started = false;
  g.placement = nullptr;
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
  impl_->expected = url;
  webkit_web_view_load_uri(impl_->view, url.c_str());
}

void GtkWebView::navigate(const std::string& url) {
  if (!impl_->view) return;
  const gchar* at = webkit_web_view_get_uri(impl_->view);
  const std::string resolved = net::WebAddress::resolve(at ? at : "", url);
  if (!impl_->host.pageNavigating(resolved) || !net::WebAddress::isWeb(resolved)) return;
  impl_->expected = resolved;
  webkit_web_view_load_uri(impl_->view, resolved.c_str());
}

std::string GtkWebView::location() const {
  if (!impl_->view) return {};
  const gchar* uri = webkit_web_view_get_uri(impl_->view);
  return uri ? uri : "";
}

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
bool GtkWebView::start(unsigned long, Placement) { return false; }
void GtkWebView::pump(bool) {}
void GtkWebView::stop() {}
std::unique_ptr<WebViewBackend> GtkWebView::make(WebViewHost&) { return nullptr; }

}  // namespace flash::media

#endif
