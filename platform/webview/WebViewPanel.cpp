/*
 * Draws a page summary as display objects: a sheet with a bar for title and address, then a status
 * line, the text lines and one row a link. showPage throws the old children away and rebuilds them
 * from the stored view port, so setViewPort has to come first and a changed port shows only at the
 * next showPage. The lines stack by a running y that grows with each line's measured height. A
 * click on a link row hands its address to onLink; the panel itself loads nothing.
 */
#include "platform/webview/WebViewPanel.h"

#include <algorithm>

#include "platform/display/Shape.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"

namespace flash::media {

using events::Listener;
using events::MouseEvent;
using text::TextField;
using text::TextFormat;

namespace {

constexpr const char* kFont = "DejaVu Sans";
constexpr uint32_t kInk = 0x222222;
constexpr uint32_t kPaper = 0xFFFFFF;
constexpr uint32_t kBar = 0xE8E8EC;
constexpr uint32_t kLinkBlue = 0x1A4FD6;
constexpr uint32_t kGrey = 0x666666;
constexpr uint32_t kRed = 0xB00020;
// A line of the panel holds at most this many characters (a longer one ends
// in an ellipsis): more than the sheet shows of a title, an address or a link.
constexpr size_t kLineChars = 300;

// Auto-sizing with word wrap makes the field's height follow its wrapped text, and showPage reads
// that height to place the next line. The mouse is off so that a tap lands on the link row or
// sheet beneath instead of the text.
std::shared_ptr<TextField> line(const std::string& s, double size, uint32_t colour, bool bold, double width) {
  auto field = std::make_shared<TextField>();
  field->setDefaultTextFormat(std::make_shared<TextFormat>(std::string(kFont), size, colour, bold));
  field->setSelectable(false);
  field->setMouseEnabled(false);
  field->setWordWrap(true);
  field->setMultiline(true);
  field->setWidth(std::max(1.0, width));
  field->setAutoSize(text::TextFieldAutoSize::LEFT);
  field->setText(text::shortened(s, kLineChars));
  return field;
}

}  // namespace

ClassInfo& WebViewPanel::classInfo() {
  static ClassInfo ci = ClassBuilder<WebViewPanel>("flash.media::WebViewPanel", &display::Sprite::classInfo())
                            .prop("location", &WebViewPanel::location)
                            .prop("title", &WebViewPanel::title)
                            .prop("loading", &WebViewPanel::loading)
                            .prop("error", &WebViewPanel::error)
                            .build();
  return ci;
}

ClassInfo& WebViewLink::classInfo() {
  static ClassInfo ci = ClassBuilder<WebViewLink>("flash.media::WebViewLink", &display::Sprite::classInfo())
                            .prop("text", &WebViewLink::text)
                            .prop("href", &WebViewLink::href)
                            .build();
  return ci;
}

WebViewPanel::WebViewPanel() { setName(NAME); }

void WebViewPanel::showPage(const std::string& url, const PageSummary& page, const std::string& loading,
                            const std::string& error) {
  url_ = url;
  title_ = page.title;
  loading_ = loading;
  error_ = error;
  while (numChildren() > 0) removeChildAt(0);
  // An empty view port still gives a sheet of 1 by 1, so the sizes worked out below stay positive.
  const double w = std::max(1.0, viewPort_.width), h = std::max(1.0, viewPort_.height);
  setX(viewPort_.x);
  setY(viewPort_.y);
  // The sheet takes every tap on it.
  graphics().clear();
  graphics().lineStyle(1, 0x888888);
  graphics().beginFill(kPaper);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();
  // The text size is a 22nd of the shorter side, kept within 8 to 16: a 320 by 480 port gives
  // about 14.5, a side of 176 or less gives 8, one of 352 or more gives 16.
  const double unit = std::clamp(std::min(w, h) / 22, 8.0, 16.0);
  const double pad = unit * 0.6;
  // Room for both bar rows: with a unit of 10 the bar is 32 high, the heading starts at 2.4 and
  // the address takes 19 to 31.
  const double barH = unit * 3.2;
  auto bar = std::make_shared<display::Shape>();
  bar->graphics().beginFill(kBar);
  bar->graphics().drawRect(0, 0, w, barH);
  bar->graphics().endFill();
  addChild(bar);
  auto head = line(page.title.empty() ? url : page.title, unit, kInk, true, w - 2 * pad);
  head->setX(pad);
  head->setY(pad * 0.4);
  head->setHeight(unit * 1.6);
  head->setAutoSize(text::TextFieldAutoSize::NONE);
  addChild(head);
  // During a fetch the bar names the address being fetched, while location() still gives `url`.
  auto address = line(loading.empty() ? url : loading, unit * 0.7, kGrey, false, w - 2 * pad);
  address->setX(pad);
  address->setY(unit * 1.9);
  address->setAutoSize(text::TextFieldAutoSize::NONE);
  address->setHeight(unit * 1.2);
  addChild(address);

  double y = barH + pad;
  // Places a line at y and moves y below it. With a unit of 10 the first line sits at 38; if it is
  // 12 high, the next goes to 53.
  auto addLine = [&](const std::shared_ptr<display::DisplayObject>& d, double height) {
    d->setX(pad);
    d->setY(y);
    addChild(d);
    y += height + pad * 0.5;
  };
  // A failure hides the loading line when both are set.
  if (!error.empty()) {
    auto e = line("This page did not load: " + error, unit * 0.85, kRed, false, w - 2 * pad);
    addLine(e, e->height());
  } else if (!loading.empty()) {
    auto l = line("Loading\u2026", unit * 0.85, kGrey, false, w - 2 * pad);
    addLine(l, l->height());
  }
  for (const auto& text : page.lines) {
    // Stops once a line would start in the last unit of the sheet. y then stays put, so the same
    // test ends the link loop at once: text that fills the sheet leaves no link rows.
    if (y > h - unit) break;
    auto t = line(text, unit * 0.85, kInk, false, w - 2 * pad);
    addLine(t, t->height());
  }
  int n = 0;
  for (const auto& link : page.links) {
    if (y > h - unit) break;
    auto row = std::make_shared<WebViewLink>(link.text, link.href);
    // Only rows really added are counted, so the names run from link0 without gaps, in page order.
    row->setName("link" + std::to_string(n++));
    auto label = line("\u2192 " + (link.text.empty() ? link.href : link.text), unit * 0.9, kLinkBlue, false,
                      w - 2 * pad);
    const double rowH = label->height();
    // The filled box makes the whole row tappable, not just the letters.
    row->graphics().beginFill(0xF2F5FF);
    row->graphics().drawRect(0, 0, w - 2 * pad, rowH);
    row->graphics().endFill();
    row->addChild(label);
    row->setButtonMode(true);
    // The row owns this listener, so a strong pointer to itself in it would keep the row alive for
    // good.
    std::weak_ptr<WebViewLink> weakRow = row;
    row->addEventListener(MouseEvent::CLICK, Listener::withToken(row.get(), [this, weakRow](events::Event&) {
                            auto r = weakRow.lock();
                            if (!r || !onLink) return;
                            // Following the link may close the view and drop this panel.
                            auto follow = onLink;
                            // `r` keeps the row alive through the call, and with it the string
                            // href() refers to.
                            follow(r->href());
                          }));
    addLine(row, rowH);
  }
  // Nothing drawn spills out of the view port.
  setScrollRect(geom::Rectangle{0, 0, w, h});
}

}  // namespace flash::media
