#pragma once
// The store window's promotion pictures, one at a time, changing every
// 7000 ms (a 0.3 s fade out, then a 0.3 s fade in of the next) for as long
// as the application runs when there are two or more. A tap on a picture
// opens its game's store page (never the game's link) and sends
// "AppStore2_ShowApp". A picture that fails to load leaves an empty turn.
// Pictures are stretched to the panel and decoded no larger than its size
// on screen; one whose header declares more pixels than the store's icons
// may have is refused unread (an empty turn too).
//
// However many promotions there are, the panel holds a loader only for the
// picture on show and the next one: the next is fetched and decoded while
// the one before shows, and a loader is dropped once its picture has faded
// out. Decoded pictures are kept by address within the budget of
// UIData::promotions, so that a picture whose turn comes again while kept
// shows without a download. While the window is closed (setFetching(false))
// the pictures go on turning, and none is fetched.

#include <cstddef>
#include <memory>
#include <vector>

#include "modules/appstore/GameItemModel.h"
#include "platform/display/ImageDecoder.h"
#include "shell/ui/SpriteBase.h"

namespace flash::display {
class Loader;
}
namespace flash::events {
class MouseEvent;
}

namespace quillhaven::modules::appstore {

class PromotPanel : public core::SpriteBase {
  FLASH_CLASS()
 public:
  static constexpr const char* TIMER_NAME = "_ShowNextImage";
  static constexpr double INTERVAL_MS = 7000;
  static constexpr double FADE_SECONDS = 0.3;

  // Reads the data manager's promotions.
  PromotPanel();
  ~PromotPanel() override;

  // The panel keeps its scale: the pictures are sized to it.
  void relayout() override {}

  // Whether pictures are fetched (the window shows the panel): on by
  // default; switched on, the picture on show and the next are fetched.
  void setFetching(bool on);

  // For tests and tools: one entry per promotion, null but for the picture
  // on show and the next one.
  const std::vector<std::shared_ptr<flash::display::Loader>>& loaders() const { return imageLoaders; }
  const std::shared_ptr<flash::display::Loader>& shownImage() const { return currentImage; }
  int shownIndex() const { return imageIndex; }

 private:
  void build();
  void showNextImage();
  void onFadeOutComplete();
  void onImageLoaded(flash::events::Event& e);
  void onImageClick(flash::events::MouseEvent& e);
  void openGame(const GameItemModel& game);
  // Makes the loaders of promotions `shown` and `next` (fetching their
  // pictures, or showing them from UIData::promotions) and drops every other.
  void holdOnly(size_t shown, size_t next);
  void dropLoader(size_t index);
  // Fetches the picture of a held loader, or shows it from UIData::promotions,
  // unless that was done already.
  void startLoader(size_t index);

  flash::display::ImageDecoder::Limits limits_;
  // The promotions whose loaders exist (at most two).
  std::vector<size_t> held_;
  bool fetching_ = true;
  int imageIndex = 0;
  std::vector<std::shared_ptr<flash::display::Loader>> imageLoaders;
  std::shared_ptr<flash::display::Loader> currentImage;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillhaven::modules::appstore
