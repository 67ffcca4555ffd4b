#pragma once
// One promotion of the store window: a picture and the game a tap on it opens.

#include <memory>
#include <optional>
#include <string>

#include "modules/appstore/GameItemModel.h"

namespace quillhaven::modules::appstore {

struct PromotItemModel {
  // Address of the promotion picture.
  std::optional<std::string> image;
  // The promoted game; null when the promotion's game could not be read.
  GameItemPtr game;
};

using PromotItemPtr = std::shared_ptr<PromotItemModel>;

}  // namespace quillhaven::modules::appstore
