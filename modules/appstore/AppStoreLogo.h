#pragma once
// The store's logo: the library's "AppStore2_moreApp" card with the icons of
// the first three store games fading into its frame in turn, every 7000 ms
// for as long as the application runs (a single icon fades out and in
// again). Made before the store data has arrived it shows the bare card and
// starts once "dataReady" comes. Whoever shows it sizes it.

#include <memory>
#include <vector>

#include "platform/display/Sprite.h"

namespace flash::display {
class Loader;
class MovieClip;
}  // namespace flash::display

namespace quillhaven::modules::appstore {

class AppStoreLogo : public flash::display::Sprite {
  FLASH_CLASS()
 public:
  static constexpr const char* TIMER_NAME = "_ShowNextIcon";
  static constexpr double INTERVAL_MS = 7000;
  static constexpr double FADE_SECONDS = 0.3;
  static constexpr size_t MAX_ICONS = 3;

  AppStoreLogo();
  ~AppStoreLogo() override;

  // For tests and tools.
  const std::shared_ptr<flash::display::DisplayObject>& card() const { return ui; }
  const std::vector<std::shared_ptr<flash::display::Loader>>& loaders() const { return iconLoaders; }
  const std::shared_ptr<flash::display::Loader>& shownIcon() const { return currentIcon; }
  int shownIndex() const { return iconIndex; }

 private:
  void build();
  void onDataReady(flash::events::Event* e);
  void showNextIcon();
  void onFadeOutComplete();
  void onIconLoaded(flash::events::Event& e);

  int iconIndex = 0;
  std::shared_ptr<flash::display::DisplayObject> ui;
  std::shared_ptr<flash::display::DisplayObject> iconBorder;
  std::vector<std::shared_ptr<flash::display::Loader>> iconLoaders;
  std::shared_ptr<flash::display::Loader> currentIcon;
  std::weak_ptr<flash::events::EventDispatcher> data_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillhaven::modules::appstore
