#pragma once
// What the store's views do when a game is tapped: the analytics event and
// the way out of the game to it.

#include <string>

#include "modules/appstore/GameItemModel.h"

namespace quillhaven::modules::appstore {

struct StoreLinks {
  // Sends `eventName` {name, id} to the game tracker, then opens the game's
  // link when it has one and `useLink` is set, else its store page by id.
  static void openGame(const GameItemModel& game, const std::string& eventName, bool useLink);
};

}  // namespace quillhaven::modules::appstore
