#pragma once
// How the headless web view shows a page on the stage's native layer: a
// sheet at the view port with a bar holding the page's title and address,
// then the page's text and its links, one a line. A tap on a link follows
// it (onLink); every other tap on the sheet is the page's and goes nowhere.
//
// On the layer it is named "webView", so a replay reaches it as
// stage.webView and reads `location`, `title`, `loading` (the address being
// fetched, "" when none) and `error`; its links are the children "link0",
// "link1" … (stage.webView.link0), each reading `href` and `text`.

#include <functional>
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"
#include "platform/geom/Geom.h"
#include "platform/webview/PageSummary.h"

namespace flash::media {

class WebViewPanel : public display::Sprite {
  FLASH_CLASS()
 public:
  static constexpr const char* NAME = "webView";

  WebViewPanel();

  void setViewPort(const geom::Rectangle& r) { viewPort_ = r; }
  // Draws `page` shown at `url`, with a line for a fetch under way or a failure.
  void showPage(const std::string& url, const PageSummary& page, const std::string& loading,
                const std::string& error);

  const std::string& location() const { return url_; }
  const std::string& title() const { return title_; }
  const std::string& loading() const { return loading_; }
  const std::string& error() const { return error_; }

  std::function<void(const std::string& href)> onLink;

 private:
  geom::Rectangle viewPort_;
  std::string url_, title_, loading_, error_;
};

// One link line of the panel.
class WebViewLink : public display::Sprite {
  FLASH_CLASS()
 public:
  WebViewLink(std::string text, std::string href) : text_(std::move(text)), href_(std::move(href)) {}
  const std::string& text() const { return text_; }
  const std::string& href() const { return href_; }

 private:
  std::string text_, href_;
};

}  // namespace flash::media
