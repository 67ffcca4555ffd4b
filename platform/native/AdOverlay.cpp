/*
 * Builds the drawn ad overlays and turns taps on them into callbacks. A factory fills in the
 * fields, then show() lays everything out afresh against the current stage size and puts the
 * overlay on the stage's native layer; hide() only takes it off. For a video, the frame listener
 * redraws the progress bar from the runtime's clock while the overlay is shown. Taps reach
 * onTap(), which calls onClose or onClick and leaves hiding to whoever set them.
 */
#include "platform/native/AdOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/display/Shape.h"
#include "platform/display/Stage.h"
#include "platform/runtime/Player.h"
#include "platform/system/Capabilities.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"
#include "platform/utils/Scheduler.h"

namespace native {

using flash::display::Shape;
using flash::display::Sprite;
using flash::events::Listener;
using flash::events::MouseEvent;
using flash::text::TextField;
using flash::text::TextFormat;

namespace {

constexpr uint32_t kInk = 0x2B2118;        // outlines and dark text
constexpr uint32_t kPaper = 0xFAF7F0;      // the card's body
constexpr uint32_t kTagYellow = 0xF2C94C;  // the "Ad" tag
constexpr const char* kFont = "DejaVu Sans";

// The match is exact, letter case included; any other name gets the last colour.
uint32_t networkColour(const std::string& network) {
  if (network == "AdMob") return 0x1A73E8;
  if (network == "Chartboost") return 0x2E8B57;
  if (network == "AdColony") return 0xD9480F;
  if (network == "Vungle") return 0x0E7C86;
  if (network == "Amazon") return 0x232F3E;
  if (network == "Baidu") return 0x2932E1;
  return 0x6D4C9F;
}

// A line of text that takes no pointer input (a tap goes to what is below it).
std::shared_ptr<TextField> label(const std::string& text, double size, uint32_t colour, bool bold) {
  auto field = std::make_shared<TextField>();
  // The default format is set before the text, as it applies only to text set after it. With
  // auto-size the field grows to fit, so callers can read its width and height straight away to
  // place it.
  field->setDefaultTextFormat(std::make_shared<TextFormat>(std::string(kFont), size, colour, bold));
  field->setSelectable(false);
  field->setMouseEnabled(false);
  field->setAutoSize(flash::text::TextFieldAutoSize::LEFT);
  field->setText(text);
  return field;
}

// "m:ss" of a time in ms.
std::string clockText(double ms) {
  // Rounds down to whole seconds and treats negative times as 0: 65900 ms gives 65 seconds, so
  // "1:05".
  const int seconds = static_cast<int>(std::floor(std::max(0.0, ms) / 1000));
  const int s = seconds % 60;
  return std::to_string(seconds / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

// The "Ad" tag every ad carries, `h` units high, with its top left at (x, y).
std::shared_ptr<Sprite> adTag(double x, double y, double h) {
  auto tag = std::make_shared<Sprite>();
  auto text = label("Ad", h * 0.6, kInk, true);
  // The tag's width follows its text with a quarter of `h` spare on each side; at `h` 30 that is
  // 7.5 units left and right.
  const double w = text->width() + h * 0.5;
  tag->graphics().lineStyle(1.5, kInk);
  tag->graphics().beginFill(kTagYellow);
  tag->graphics().drawRoundRect(0, 0, w, h, h * 0.4);
  tag->graphics().endFill();
  text->setX((w - text->width()) / 2);
  text->setY((h - text->height()) / 2);
  tag->addChild(text);
  tag->setX(x);
  tag->setY(y);
  tag->setMouseChildren(false);
  return tag;
}

}  // namespace

flash::ClassInfo& AdOverlay::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<AdOverlay>("native::AdOverlay", &Sprite::classInfo())
                                   .prop("network", &AdOverlay::network)
                                   .prop("kind", &AdOverlay::kind)
                                   .prop("detail", &AdOverlay::detail)
                                   .prop("shown", &AdOverlay::shown)
                                   .prop("length", &AdOverlay::length)
                                   .prop("played", &AdOverlay::played)
                                   .build();
  return ci;
}

std::shared_ptr<AdOverlay> AdOverlay::card(const std::string& network, const std::string& kind,
                                           const std::string& detail) {
  return std::make_shared<AdOverlay>(network, kind, detail, false);
}

std::shared_ptr<AdOverlay> AdOverlay::video(const std::string& network, const std::string& detail, double lengthMs) {
  auto v = std::make_shared<AdOverlay>(network, "video", detail, false);
  // A negative length becomes 0, which drawProgress() shows as a full bar.
  v->lengthMs_ = std::max(0.0, lengthMs);
  v->addEventListener(flash::events::Event::ENTER_FRAME, Listener(v.get(), &AdOverlay::onFrame));
  return v;
}

std::shared_ptr<AdOverlay> AdOverlay::banner(const std::string& network, double widthPt, double heightPt,
                                             const std::string& hAlign, const std::string& vAlign, double xPt,
                                             double yPt, const std::string& detail) {
  auto b = std::make_shared<AdOverlay>(network, "banner", detail, true);
  b->widthPt_ = widthPt;
  b->heightPt_ = heightPt;
  b->hAlign_ = hAlign;
  b->vAlign_ = vAlign;
  b->xPt_ = xPt;
  b->yPt_ = yPt;
  return b;
}

AdOverlay::AdOverlay(std::string network, std::string kind, std::string detail, bool isBanner)
    : network_(std::move(network)), kind_(std::move(kind)), detail_(std::move(detail)), banner_(isBanner) {
  setName(banner_ ? BANNER_NAME : CARD_NAME);
  setButtonMode(true);
  // The listener holds a plain pointer to this object, so the destructor has to remove it.
  addEventListener(MouseEvent::CLICK, Listener(this, &AdOverlay::onTap));
}

AdOverlay::~AdOverlay() {
  removeEventListener(MouseEvent::CLICK, Listener(this, &AdOverlay::onTap));
  // Only video() adds this listener; for the other overlays there is nothing to remove.
  removeEventListener(flash::events::Event::ENTER_FRAME, Listener(this, &AdOverlay::onFrame));
}

double AdOverlay::played() const {
  // Progress is clock time since the first show(), capped at the length, not a count of frames. It
  // therefore runs on while the overlay is hidden: with a length of 30000, 12000 ms after the
  // start gives 12000 and 40000 ms gives 30000.
  if (kind_ != "video" || startedAt_ < 0) return 0;
  return std::min(lengthMs_, static_cast<double>(flash::utils::getTimer()) - startedAt_);
}

void AdOverlay::onFrame(flash::events::Event&) {
  // The frame event also comes to objects that are off the display list, so a hidden video skips
  // the redraw.
  if (shown()) drawProgress();
}

void AdOverlay::drawProgress() {
  if (!bar_) return;
  // A length of 0 counts as fully played, which avoids dividing by zero.
  const double share = lengthMs_ > 0 ? played() / lengthMs_ : 1;
  auto& g = bar_->graphics();
  g.clear();
  const double r = barArea_.height / 2;
  g.lineStyle(1.5, kInk);
  g.beginFill(0xE4DED3);
  g.drawRoundRect(barArea_.x, barArea_.y, barArea_.width, barArea_.height, r * 2);
  g.endFill();
  g.lineStyle();
  if (share > 0) {
    g.beginFill(networkColour(network_));
    // The fill is never narrower than the bar is high, so its rounded ends keep their shape: on a
    // bar 400 by 14, a share of 0.01 draws 14 units rather than 4, and 0.5 draws 200.
    g.drawRoundRect(barArea_.x, barArea_.y, std::max(barArea_.height, barArea_.width * share), barArea_.height, r * 2);
    g.endFill();
  }
  if (time_) time_->setText(clockText(played()) + " / " + clockText(lengthMs_));
}

void AdOverlay::setDetail(const std::string& detail) {
  detail_ = detail;
  // The layout depends on the width of the text, so the whole overlay is rebuilt. This also adds
  // it to the layer again, which brings a card to the top.
  if (shown()) show();
}

bool AdOverlay::shown() const { return parentRaw() != nullptr; }

void AdOverlay::show() {
  auto stage = flash::runtime::Player::instance().stage();
  if (!stage) return;
  const double w = stage->stageWidth(), h = stage->stageHeight();
  while (numChildren() > 0) removeChildAt(0);
  // The dimmed backdrop and the banner strip are drawn on the overlay's own graphics, which
  // removing the children does not clear.
  graphics().clear();
  // These point at children of the previous layout. A banner leaves them null, and onTap() and
  // drawProgress() rely on that test.
  closeBtn_.reset();
  bar_.reset();
  time_.reset();
  // Set on the first show() only, so a later layout, such as one from setDetail(), does not
  // restart the video.
  if (kind_ == "video" && startedAt_ < 0) startedAt_ = flash::utils::getTimer();
  if (banner_) {
    // Device points to pixels, pixels to stage units.
    const double pixelsPerPoint = flash::system::Capabilities::screenDPI() >= 200 ? 2 : 1;
    // Example: at 320 dpi a point is 2 pixels; with a stage scale of 1.6 that makes 1.25 stage
    // units per point, so a 50 point banner is 62.5 units high. A scale of 0 is taken as 1.
    const double scale = std::abs(stage->screenMatrix().a);
    layoutBanner(w, h, pixelsPerPoint / (scale > 0 ? scale : 1));
  } else {
    layoutCard(w, h);
  }
  // A card on top of whatever else the layer shows; a banner below the cards.
  auto layer = stage->nativeLayer();
  if (banner_)
    layer->addChildAt(sharedAs<AdOverlay>(), 0);
  else
    layer->addChild(sharedAs<AdOverlay>());
}

void AdOverlay::hide() {
  if (auto* parent = parentRaw()) parent->removeChild(sharedAs<AdOverlay>());
}

void AdOverlay::layoutCard(double stageW, double stageH) {
  const uint32_t colour = networkColour(network_);
  // The stage behind the card is dimmed and takes every tap outside it.
  graphics().beginFill(0x000000, 0.72);
  graphics().drawRect(0, 0, stageW, stageH);
  graphics().endFill();

  // On a stage of 960 by 640 both upper limits apply: the card is 580 by 380 at (190, 130), and
  // its header is 72 high. All positions here are stage coordinates, which works because a card's
  // own x and y are not set.
  const double cardW = std::min(stageW * 0.82, 580.0), cardH = std::min(stageH * 0.78, 380.0);
  const double x = (stageW - cardW) / 2, y = (stageH - cardH) / 2;
  cardArea_ = {x, y, cardW, cardH};
  const double headerH = std::clamp(cardH * 0.2, 44.0, 72.0);
  auto body = std::make_shared<Shape>();
  auto& g = body->graphics();
  g.lineStyle(2, kInk);
  g.beginFill(kPaper);
  g.drawRoundRect(x, y, cardW, cardH, 24);
  g.endFill();
  g.lineStyle();
  // The header band: rounded at the top, square where it meets the body
  // (two fills, as shapes of one fill that overlap leave a hole).
  g.beginFill(colour);
  g.drawRoundRect(x + 2, y + 2, cardW - 4, headerH, 20);
  g.endFill();
  g.beginFill(colour);
  // Starts halfway down the header and ends where the rounded band ends, covering that band's
  // lower corners.
  g.drawRect(x + 2, y + headerH / 2, cardW - 4, headerH / 2 + 2);
  g.endFill();
  // A picture frame standing for the ad's image.
  const double frameX = x + 24, frameY = y + headerH + 24;
  // The 96 units kept below the frame hold the detail line and, under it, the hint or the progress
  // bar. With the 380 unit card and its 72 unit header, the frame is 188 high.
  const double frameW = cardW - 48, frameH = cardH - headerH - 24 - 96;
  g.lineStyle(2, colour);
  g.beginFill(colour, 0.12);
  g.drawRoundRect(frameX, frameY, frameW, frameH, 14);
  g.endFill();
  addChild(body);

  auto title = label(network_ + " " + kind_, std::round(headerH * 0.46), 0xFFFFFF, true);
  title->setX(x + 24);
  title->setY(y + 2 + (headerH - title->height()) / 2);
  addChild(title);

  addChild(adTag(frameX + 14, frameY + 14, 30));
  const bool video = kind_ == "video";
  auto pitch = label(video ? "Test video" : "Test ad", std::min(44.0, frameH * 0.3), kInk, true);
  pitch->setX(frameX + (frameW - pitch->width()) / 2);
  pitch->setY(frameY + (frameH - pitch->height()) / 2);
  addChild(pitch);

  auto line = label(detail_, 20, 0x4A4038, false);
  line->setX(x + 24);
  line->setY(frameY + frameH + 14);
  addChild(line);
  if (video) {
    // The video's progress along the foot of the card, its times at the end.
    time_ = label(clockText(0) + " / " + clockText(lengthMs_), 20, 0x4A4038, true);
    const double timeW = time_->width() + 8;
    // The label is made first because its width decides what is left for the bar: a card of 580
    // with a timeW of 100 leaves 580 - 48 - 100 - 16 = 416. The bar keeps at least 40 units.
    barArea_ = {x + 24, frameY + frameH + 52, std::max(40.0, cardW - 48 - timeW - 16), 14};
    time_->setX(x + cardW - 24 - time_->width());
    time_->setY(barArea_.y + barArea_.height / 2 - time_->height() / 2);
    bar_ = std::make_shared<Shape>();
    addChild(bar_);
    addChild(time_);
    // Drawn now rather than on the next frame, so a card laid out again midway shows its true
    // progress at once. It needs barArea_, bar_ and time_ set.
    drawProgress();
  } else {
    auto hint = label("Tap the ad to visit the advertiser", 20, 0x4A4038, false);
    hint->setX(x + 24);
    hint->setY(frameY + frameH + 46);
    addChild(hint);
  }

  // The close button: a white disc with a dark cross, 48 units across.
  closeBtn_ = std::make_shared<Sprite>();
  closeBtn_->setName(CLOSE_NAME);
  closeBtn_->setButtonMode(true);
  auto& c = closeBtn_->graphics();
  const double r = 24;
  c.lineStyle(2.5, kInk);
  c.beginFill(0xFFFFFF);
  c.drawCircle(0, 0, r);
  c.endFill();
  c.lineStyle(5, kInk);
  c.moveTo(-r * 0.4, -r * 0.4);
  c.lineTo(r * 0.4, r * 0.4);
  c.moveTo(r * 0.4, -r * 0.4);
  c.lineTo(-r * 0.4, r * 0.4);
  // The disc is drawn around its own origin, so this places its centre, leaving 18 units between
  // its rim and the card's right edge. Being added last, it lies above everything else on the
  // card.
  closeBtn_->setX(x + cardW - 18 - r);
  closeBtn_->setY(y + 2 + headerH / 2);
  addChild(closeBtn_);
}

void AdOverlay::layoutBanner(double stageW, double stageH, double unitsPerPoint) {
  const uint32_t colour = networkColour(network_);
  // The size is limited to the stage before aligning. Example: 320 points at 1.5 units each is 480
  // wide, which centres at x = 240 on a stage of 960.
  const double w = std::min(widthPt_ * unitsPerPoint, stageW), h = std::min(heightPt_ * unitsPerPoint, stageH);
  // Any value but "LEFT" or "RIGHT" centres the strip, and any vertical value but "BOTTOM" puts it
  // at the top. Positive offsets then move it right and down.
  double x = hAlign_ == "LEFT" ? 0 : hAlign_ == "RIGHT" ? stageW - w : (stageW - w) / 2;
  double y = vAlign_ == "BOTTOM" ? stageH - h : 0;
  x += xPt_ * unitsPerPoint;
  y += yPt_ * unitsPerPoint;
  setX(x);
  setY(y);
  auto& g = graphics();
  g.lineStyle(1.5, kInk);
  g.beginFill(0x202124);
  g.drawRect(0, 0, w, h);
  g.endFill();
  g.lineStyle();
  g.beginFill(colour);
  g.drawRect(0, 0, std::max(4.0, h * 0.12), h);
  g.endFill();

  const double pad = h * 0.22;
  auto tag = adTag(pad, h * 0.28, h * 0.44);
  addChild(tag);
  const double size = std::clamp(h * 0.34, 9.0, 30.0);
  auto title = label(network_ + " banner", size, 0xFFFFFF, true);
  title->setX(tag->x() + tag->width() + pad);
  title->setY((h - title->height()) / 2);
  addChild(title);
  auto line = label(detail_, size * 0.8, 0xC8C2B8, false);
  line->setX(title->x() + title->width() + pad);
  line->setY((h - line->height()) / 2);
  // Only when it fits.
  if (line->x() + line->width() < w - pad) addChild(line);
}

void AdOverlay::onTap(MouseEvent& event) {
  // The tap may land on something inside the close button, so the walk goes up from the target to
  // the overlay. This comes before the card test, so a close is not also reported as a click.
  for (auto* d = dynamic_cast<flash::display::DisplayObject*>(event.target()); d && d != this; d = d->parentRaw())
    if (closeBtn_ && d == closeBtn_.get()) {
      if (onClose) onClose();
      return;
    }
  if (!banner_) {
    // cardArea_ is in the overlay's own coordinates. With a card at (190, 130), a tap at (100,
    // 300) falls on the dimmed stage and is dropped; a banner skips this test, as its whole strip
    // is the ad.
    const auto p = globalToLocal({event.stageX, event.stageY});
    if (!cardArea_.contains(p.x, p.y)) return;
  }
  if (onClick) onClick();
}

}  // namespace native
