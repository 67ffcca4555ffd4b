#pragma once
// One game of the store list: what the store window, the store logo and the
// start screen's tiles show of it and what a tap on it opens.

#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace quillhaven::modules::appstore {

struct GameItemModel {
  // Title shown under or beside the icon; none when the document had none.
  std::optional<std::string> name;
  // Address of the game's icon image.
  std::optional<std::string> icon;
  // The game's App Store id, which opens its store page.
  std::optional<std::string> id;
  // A link opened instead of the store page when it is not empty.
  std::optional<std::string> url;
  // NaN or 0: free.
  double price = std::numeric_limits<double>::quiet_NaN();

  bool isFree() const { return price != price || price == 0; }
  bool hasUrl() const { return url && !url->empty(); }
};

using GameItemPtr = std::shared_ptr<GameItemModel>;

}  // namespace quillhaven::modules::appstore
