#pragma once
// The start screen without a screen: the game starts as soon as it is ready.

#include "shell/initializer/IGameInitializer.h"

namespace quillhaven::core::initializer {

class BlankInitializer : public flash::events::EventDispatcher, public IGameInitializer {
  FLASH_CLASS()
 public:
  void setGameIsReady() override;
  flash::events::EventDispatcher& dispatcher() override { return *this; }

  double progress() const { return progress_; }
  void setProgress(double p) { progress_ = p; }

 private:
  double progress_ = 0;
};

}  // namespace quillhaven::core::initializer
