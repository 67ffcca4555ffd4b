#pragma once
// The web view without a browser: pages are fetched over HTTP (URLLoader,
// so completion, errors and time-outs are real), kept in a history, and
// shown as a plain rendering (WebViewPanel) on the stage's native layer at
// the view port: the page's title and address, its text and its links. A
// page that redirects is kept under the address it ended at. A
// tap on a link, or StageWebView::navigate, follows it as the page would:
// LOCATION_CHANGING first, and the next page is loaded unless that was
// cancelled. A step back shows the page before at once, from the history.

#include <memory>
#include <string>
#include <vector>

#include "platform/events/Event.h"
#include "platform/webview/PageSummary.h"
#include "platform/webview/WebViewBackend.h"

namespace flash::net {
class URLLoader;
}

namespace flash::media {

class WebViewPanel;

class HeadlessWebView : public WebViewBackend {
 public:
  explicit HeadlessWebView(WebViewHost& host);
  ~HeadlessWebView() override;

  void load(const std::string& url) override;
  void navigate(const std::string& url) override;
  std::string location() const override;
  std::string title() const override;
  bool canGoBack() const override { return index_ > 0; }
  void goBack() override;
  void show(display::Stage& stage, const geom::Rectangle& viewPort) override;
  void hide() override;

 private:
  struct Entry {
    std::string url;
    PageSummary page;
  };
  void fetch(const std::string& url);
  void onStatus(events::Event& event);
  void onLoaded(events::Event& event);
  void onFailed(events::Event& event);
  void redraw();

  WebViewHost& host_;
  std::shared_ptr<net::URLLoader> loader_;
  std::string loading_;  // the address being fetched
  std::string reached_;  // where its redirects led
  std::string error_;    // why the last fetch failed
  std::vector<Entry> history_;
  int index_ = -1;  // the entry shown
  std::shared_ptr<WebViewPanel> panel_;
};

}  // namespace flash::media
