/*
 * Fetches pages with one reusable loader and keeps them parsed in a history, from which the panel
 * is drawn. A load runs through fetch, and the loader's events then end it in onLoaded or
 * onFailed; onStatus has to come before onLoaded for a redirect to count. The three strings
 * describe the current or last fetch, while index_ picks the entry shown and stays -1 until a
 * first page arrives. State is updated and redrawn before the host hears how a load ended, since
 * its listeners may call straight back.
 */
#include "platform/webview/HeadlessWebView.h"

#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/events/HTTPStatusEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/net/WebAddress.h"
#include "platform/utils/Timers.h"
#include "platform/webview/WebViewPanel.h"

namespace flash::media {

using events::ErrorEvent;
using events::HTTPStatusEvent;
using events::Event;
using events::IOErrorEvent;
using events::Listener;
using events::SecurityErrorEvent;

HeadlessWebView::HeadlessWebView(WebViewHost& host) : host_(host) {
  panel_ = std::make_shared<WebViewPanel>();
  panel_->onLink = [this](const std::string& href) { navigate(href); };
}

// The panel and the loader are shared objects that can outlive the view, and both hold callbacks
// with a bare `this`, so the callbacks are detached here.
HeadlessWebView::~HeadlessWebView() {
  panel_->onLink = nullptr;
  hide();
  if (loader_) {
    loader_->close();
    loader_->removeEventListener(HTTPStatusEvent::HTTP_STATUS, Listener(this, &HeadlessWebView::onStatus));
    loader_->removeEventListener(Event::COMPLETE, Listener(this, &HeadlessWebView::onLoaded));
    loader_->removeEventListener(IOErrorEvent::IO_ERROR, Listener(this, &HeadlessWebView::onFailed));
    loader_->removeEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &HeadlessWebView::onFailed));
  }
}

void HeadlessWebView::fetch(const std::string& url) {
  if (!loader_) {
    loader_ = net::URLLoader::make();
    loader_->addEventListener(HTTPStatusEvent::HTTP_STATUS, Listener(this, &HeadlessWebView::onStatus));
    loader_->addEventListener(Event::COMPLETE, Listener(this, &HeadlessWebView::onLoaded));
    loader_->addEventListener(IOErrorEvent::IO_ERROR, Listener(this, &HeadlessWebView::onFailed));
    loader_->addEventListener(SecurityErrorEvent::SECURITY_ERROR, Listener(this, &HeadlessWebView::onFailed));
  }
  loading_ = url;
  reached_.clear();
  error_.clear();
  loader_->load(net::URLRequest::make(url));
  redraw();
}

void HeadlessWebView::load(const std::string& url) { fetch(url); }

void HeadlessWebView::navigate(const std::string& url) {
  const std::string resolved = net::WebAddress::resolve(location(), url);
  // Asked before the scheme is checked, so a listener also hears of addresses this view cannot
  // load. After a refusal nothing here has changed.
  if (!host_.pageNavigating(resolved, location())) return;
  if (!net::WebAddress::isWeb(resolved)) {
    // What a browser would hand to another program; this view shows web pages only.
    error_ = "not a web page: " + resolved;
    host_.pageFailed("Error #2032: Stream Error. URL: " + net::WebAddress::withoutQuery(resolved) + " (only http and https pages load)");
    redraw();
    return;
  }
  fetch(resolved);
}

void HeadlessWebView::onStatus(Event& event) {
  if (auto* status = dynamic_cast<HTTPStatusEvent*>(&event)) reached_ = status->responseURL;
}

void HeadlessWebView::onLoaded(Event&) {
  // The page is where its redirects led, as a browser's address bar says.
  const std::string url = net::WebAddress::isWeb(reached_) ? reached_ : loading_;
  loading_.clear();
  reached_.clear();
  PageSummary page = PageSummary::parse(loader_->data.toString());
  // Drops the entries ahead of the one shown. With pages A, B, C and index_ 0, resize(1) leaves A,
  // and the new page D makes it A, D with index_ 1.
  history_.resize(static_cast<size_t>(index_ + 1));
  history_.push_back({url, std::move(page)});
  index_ = static_cast<int>(history_.size()) - 1;
  redraw();
  host_.locationChanged(url);
  host_.pageLoaded();
}

// The history is left alone, so a page already shown stays up, with the error beside it.
void HeadlessWebView::onFailed(Event& event) {
  loading_.clear();
  reached_.clear();
  auto* error = dynamic_cast<ErrorEvent*>(&event);
  error_ = error ? error->text : "the page did not load";
  redraw();
  host_.pageFailed(error_);
}

// While a further page loads this is still the page shown, so relative links resolve against it.
// After a failed first load it is "", and StageWebView answers with the requested address.
std::string HeadlessWebView::location() const {
  if (index_ >= 0) return history_[static_cast<size_t>(index_)].url;
  return loading_;
}

std::string HeadlessWebView::title() const { return index_ >= 0 ? history_[static_cast<size_t>(index_)].page.title : ""; }

void HeadlessWebView::goBack() {
  if (index_ <= 0) return;
  // A running fetch is given up; if it completed later, its page would replace the one stepped
  // back to.
  if (loader_ && loader_->loading()) loader_->close();
  loading_.clear();
  error_.clear();
  --index_;
  redraw();
  host_.locationChanged(location());
}

void HeadlessWebView::show(display::Stage& stage, const geom::Rectangle& viewPort) {
  panel_->setViewPort(viewPort);
  auto layer = stage.nativeLayer();
  // A change of view port alone comes through here too and must not add the panel again.
  if (panel_->parentRaw() != layer.get()) layer->addChild(panel_);
  redraw();
}

void HeadlessWebView::hide() {
  if (auto* parent = panel_->parentRaw()) parent->removeChild(panel_);
}

void HeadlessWebView::redraw() {
  if (index_ >= 0) {
    const Entry& e = history_[static_cast<size_t>(index_)];
    panel_->showPage(e.url, e.page, loading_, error_);
  } else {
    panel_->showPage(loading_, PageSummary{}, loading_, error_);
  }
}

}  // namespace flash::media
