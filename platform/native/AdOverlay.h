#pragma once
// What an ad extension's stand-in shows, drawn over the stage on its native
// layer (Stage::nativeLayer), where input on it never reaches the game:
//
//   a card over the whole stage for an interstitial (or a video): the stage
//   dimmed, a card with the network's name and the kind of ad as its title
//   ("AdMob interstitial"), a line of detail, and a close button; a tap on
//   the close button closes the ad, a tap anywhere else on the card is a
//   click on the ad, and a tap on the dimmed stage around it does nothing;
//   a video card, the same card playing a video of a given length: a
//   progress bar fills under the picture as it plays, with the time played
//   and the length beside it, and the close button skips the video;
//   a banner strip of the size the extension asks for, in device points,
//   at its placement (top or bottom; left, centre or right); a tap on it is
//   a click.
//
// The card is named "adOverlay" and the banner "adBanner" on the layer, so a
// replay reaches them as stage.adOverlay and stage.adBanner; each reads
// `network`, `kind` and `detail` (a video also `length` and `played`, in ms),
// and the card's close button is its child "closeBtn"
// (stage.adOverlay.closeBtn).
//
// Sizes are laid out when the overlay is shown, against the stage of that
// moment: the card in stage units (legible on a phone's screen), the banner
// from points through the device's pixels per point (2 at 200 dpi and more)
// and the stage's scale on the screen.

#include <functional>
#include <memory>
#include <string>

#include "platform/display/Sprite.h"
#include "platform/events/MouseEvent.h"

namespace flash::display {
class Shape;
}
namespace flash::text {
class TextField;
}

namespace native {

class AdOverlay : public flash::display::Sprite {
  FLASH_CLASS()
 public:
  static constexpr const char* CARD_NAME = "adOverlay";
  static constexpr const char* BANNER_NAME = "adBanner";
  static constexpr const char* CLOSE_NAME = "closeBtn";

  // A card for an ad of `network` ("AdMob") and `kind` ("interstitial").
  static std::shared_ptr<AdOverlay> card(const std::string& network, const std::string& kind,
                                         const std::string& detail);
  // A card playing a video of `lengthMs` (kind "video"), from when it is
  // first shown.
  static std::shared_ptr<AdOverlay> video(const std::string& network, const std::string& detail, double lengthMs);
  // A banner strip of widthPt x heightPt points. `hAlign` is "LEFT",
  // "CENTER" or "RIGHT", `vAlign` "TOP" or "BOTTOM"; the offsets, in points,
  // move it from there.
  static std::shared_ptr<AdOverlay> banner(const std::string& network, double widthPt, double heightPt,
                                           const std::string& hAlign, const std::string& vAlign, double xPt, double yPt,
                                           const std::string& detail);

  AdOverlay(std::string network, std::string kind, std::string detail, bool isBanner);
  ~AdOverlay() override;

  const std::string& network() const { return network_; }
  const std::string& kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // Shown at once when the overlay is on the stage.
  void setDetail(const std::string& detail);
  bool isBanner() const { return banner_; }
  // A video's length and how much of it has played (0 for other ads).
  double length() const { return lengthMs_; }
  double played() const;

  // Lays it out and puts it on top of the current stage's native layer.
  void show();
  // Takes it off the layer (nothing when it is not there).
  void hide();
  bool shown() const;

  // A tap on the close button; a tap on the ad itself.
  std::function<void()> onClose;
  std::function<void()> onClick;

 private:
  void layoutCard(double stageW, double stageH);
  void layoutBanner(double stageW, double stageH, double unitsPerPoint);
  void onTap(flash::events::MouseEvent& event);
  void onFrame(flash::events::Event& event);
  void drawProgress();

  std::string network_, kind_, detail_;
  bool banner_;
  // Banner placement, in points.
  double widthPt_ = 0, heightPt_ = 0, xPt_ = 0, yPt_ = 0;
  std::string hAlign_, vAlign_;
  std::shared_ptr<flash::display::Sprite> closeBtn_;
  // The card's own area (a tap on the dimmed stage around it is nothing).
  flash::geom::Rectangle cardArea_;
  // A video: its length, when it started (the runtime's clock; negative
  // until first shown), its bar and time label.
  double lengthMs_ = 0;
  double startedAt_ = -1;
  flash::geom::Rectangle barArea_;
  std::shared_ptr<flash::display::Shape> bar_;
  std::shared_ptr<flash::text::TextField> time_;
};

}  // namespace native
