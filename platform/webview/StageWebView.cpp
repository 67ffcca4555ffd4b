/*
 * Gives scripts a web view and passes its calls to a backend, either one made by the installed
 * factory or the headless one. Calls go down to backend_, and what happens to the page comes back
 * through the host methods, which turn it into events. Listeners may dispose of the view or drop
 * its last owner in the middle of such a report, so reporting_ counts the reports in progress and
 * dispose puts off the backend's destruction while there are any. After dispose backend_ is null,
 * and disposed_ has to be tested before it is used. Views on a stage are also listed in shown(),
 * the latest placed last.
 */
#include "platform/webview/StageWebView.h"

#include <algorithm>

#include "platform/display/Stage.h"
#include "platform/events/ErrorEvent.h"
#include "platform/net/WebAddress.h"
#include "platform/utils/Timers.h"
#include "platform/webview/HeadlessWebView.h"
#include "platform/webview/LocationChangeEvent.h"

namespace flash::events {

ClassInfo& LocationChangeEvent::classInfo() {
  static ClassInfo ci = ClassBuilder<LocationChangeEvent>("flash.events::LocationChangeEvent", &Event::classInfo())
                            .field("location", &LocationChangeEvent::location)
                            .field("referrer", &LocationChangeEvent::referrer)
                            .build();
  return ci;
}

}  // namespace flash::events

namespace flash::media {

using events::ErrorEvent;
using events::Event;
using events::LocationChangeEvent;

namespace {

// Kept to the very end of the process: a view may be dropped late.
std::vector<StageWebView*>& shown() {
  static auto* views = new std::vector<StageWebView*>();
  return *views;
}

StageWebView::BackendFactory& factory() {
  static auto* f = new StageWebView::BackendFactory();
  return *f;
}

// Counts the view's reports in progress.
struct Reporting {
  explicit Reporting(int& count) : n(count) { ++n; }
  ~Reporting() { --n; }
  int& n;
};

}  // namespace

ClassInfo& StageWebView::classInfo() {
  static ClassInfo ci = ClassBuilder<StageWebView>("flash.media::StageWebView", &events::EventDispatcher::classInfo())
                            .prop("location", &StageWebView::location)
                            .prop("title", &StageWebView::title)
                            .prop("isHistoryBackEnabled", &StageWebView::isHistoryBackEnabled)
                            .build();
  return ci;
}

StageWebView::StageWebView(bool /*useNative*/) {
  WebViewHost& host = *this;
  // A factory may return null, as GtkWebView::make does when GTK has not started; the headless
  // backend then takes over, so backend_ is set from here until dispose.
  if (factory()) backend_ = factory()(host);
  if (!backend_) backend_ = std::make_unique<HeadlessWebView>(host);
}

// The list holds bare pointers, so a view has to leave it before it is gone.
StageWebView::~StageWebView() {
  auto& v = shown();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void StageWebView::setBackendFactory(BackendFactory f) { factory() = std::move(f); }

// Returns a copy, so views may be disposed of while a caller walks through it, although the list
// itself changes.
std::vector<StageWebView*> StageWebView::openViews() { return shown(); }

bool StageWebView::openOver(const display::Stage* stage) {
  for (auto* v : shown())
    if (stage && v->stage().get() == stage) return true;
  return false;
}

StageWebView* StageWebView::topView() { return shown().empty() ? nullptr : shown().back(); }

void StageWebView::loadURL(const std::string& url) {
  if (disposed_) return;
  // Kept even for an address refused below, since location() answers with it as long as the
  // backend has none.
  requested_ = url;
  const bool web = net::WebAddress::isWeb(url);
  if (!web || url.find('\0') != std::string::npos) {
    // Only web pages are shown: no files, no scripts, no other schemes, and
    // no address that a loader would read only up to a NUL. The failure
    // comes as a load's would, after the call.
    const std::string why =
        web ? "an address holding a NUL character does not load" : "only http and https pages load";
    // The timer may fire after the view is gone, so it holds a weak pointer and touches `this`
    // only if the lock succeeds. A view merely disposed of by then is handled in pageFailed.
    std::weak_ptr<ScriptObject> self = weak_from_this();
    utils::setTimeout(
        [this, self, url, why] {
          if (self.lock()) pageFailed("Error #2032: Stream Error. URL: " + net::WebAddress::withoutQuery(url) + " (" + why + ")");
        },
        0);
    return;
  }
  backend_->load(url);
}

std::string StageWebView::location() const {
  if (disposed_) return requested_;
  std::string at = backend_->location();
  return at.empty() ? requested_ : at;
}

std::string StageWebView::title() const { return disposed_ ? std::string() : backend_->title(); }

bool StageWebView::isHistoryBackEnabled() const { return !disposed_ && backend_->canGoBack(); }

void StageWebView::historyBack() {
  if (!disposed_ && backend_->canGoBack()) backend_->goBack();
}

void StageWebView::setStage(const std::shared_ptr<display::Stage>& stage) {
  if (disposed_) return;
  stage_ = stage;
  auto& v = shown();
  // Removed before it is added again, so a view is listed once, and setting a stage, even the same
  // one, makes it the top view. A null stage only removes it, and place() then hides it.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  if (stage) v.push_back(this);
  place();
}

void StageWebView::setViewPort(const geom::Rectangle& r) {
  // Remembered without a stage as well; place() uses it once there is one.
  viewPort_ = r;
  place();
}

void StageWebView::place() {
  if (disposed_) return;
  // The stage is held weakly, so one that has been destroyed counts as no stage.
  if (auto stage = stage_.lock())
    backend_->show(*stage, viewPort_);
  else
    backend_->hide();
}

void StageWebView::dispose() {
  if (disposed_) return;
  backend_->hide();
  auto& v = shown();
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  stage_.reset();
  disposed_ = true;
  if (reporting_ == 0) {
    backend_.reset();
    return;
  }
  // It is reporting to us right now (a link that closes the page): it goes
  // on the next turn of the loop.
  std::shared_ptr<WebViewBackend> dying(std::move(backend_));
  utils::setTimeout([dying] {}, 0);
}

void StageWebView::navigate(const std::string& url) {
  if (disposed_) return;
  auto self = weak_from_this().lock();
  // The backend asks pageNavigating within this call and goes on using its own members afterwards.
  // Counting the whole call keeps it alive: a dispose from that listener sees a count of 2, not 0.
  Reporting r(reporting_);
  backend_->navigate(url);
}

bool StageWebView::pageNavigating(const std::string& url, const std::string& referrer) {
  if (disposed_) return false;
  auto self = weak_from_this().lock();  // a listener may drop the last owner
  Reporting r(reporting_);
  // The event is cancelable, and dispatchEvent gives false when a listener prevented it. A
  // listener that disposed of the view without cancelling stops the navigation too.
  return dispatchEvent(std::make_shared<LocationChangeEvent>(LocationChangeEvent::LOCATION_CHANGING, false, true, url,
                                                             referrer)) &&
         !disposed_;
}

void StageWebView::locationChanged(const std::string& url) {
  if (disposed_) return;
  auto self = weak_from_this().lock();
  Reporting r(reporting_);
  dispatchEvent(std::make_shared<LocationChangeEvent>(LocationChangeEvent::LOCATION_CHANGE, false, false, url));
}

void StageWebView::pageLoaded() {
  if (disposed_) return;
  auto self = weak_from_this().lock();
  Reporting r(reporting_);
  dispatchEvent(std::make_shared<Event>(Event::COMPLETE));
}

// Also reached from loadURL's timer, where no backend is involved; the events are the same for a
// refused address and a failed fetch.
void StageWebView::pageFailed(const std::string& text) {
  if (disposed_) return;
  auto self = weak_from_this().lock();
  Reporting r(reporting_);
  dispatchEvent(std::make_shared<ErrorEvent>(ErrorEvent::ERROR, false, true, text, 2032));
}

}  // namespace flash::media
