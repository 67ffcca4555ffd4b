#pragma once
// The maker's other games, for the store window, the store logo and the
// start screen: downloaded once per run from the remote configuration's
// store address, read into game and promotion records, the first six raw
// game entries kept under "AppStoreGameData" (keyed persistence, not secure)
// for the next run's start screen.
//
// The document is JSON in one of two shapes:
//   [game, game, ...]
//   {"games": [game, ...], "promots": [{"image": ADDRESS, "game": game}, ...]}
// with each game {"name", "icon", "id", "url": texts (a number id becomes
// its decimal text), "price": a number}. Other members are ignored.
//
// A game entry that is not an object (null, a number, a text, a list) is
// no game and is skipped; a list of nothing else counts as empty.
//
// "dataReady" follows a document with at least one game; anything else
// ("[]", {"games": []}, [null, 5], a body that is not JSON, a member of the
// wrong kind, a failed download) is "dataError". An empty list leaves
// earlier games and the cache alone; a failure drops both lists and leaves
// the cache alone.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/appstore/GameItemModel.h"
#include "modules/appstore/PromotItemModel.h"
#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::net {
class URLLoader;
}

namespace quillhaven::modules::appstore {

class DataManager : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* CACHE_KEY = "AppStoreGameData";
  static constexpr size_t CACHED_GAMES = 6;

  // The one instance, made on first use (which starts the download once the
  // store address is known).
  static DataManager& instance();
  static std::shared_ptr<DataManager> sharedInstance();
  static bool exists();
  // Drops the instance and its download (a fresh runtime, or a test).
  static void reset();

  // Only instance() constructs: a second construction, or one without its
  // key, throws Error("Please use the singleton instance!").
  explicit DataManager(const void* key);
  ~DataManager() override;
  bool isDynamic() const override { return false; }

  // The parsed lists; none until a document has given them.
  const std::optional<std::vector<GameItemPtr>>& games() const { return _games; }
  const std::optional<std::vector<PromotItemPtr>>& promots() const { return _promots; }

  // A record filled from a game entry; null for an entry that is not an
  // object (missing, null, a number, a text, a list).
  static GameItemPtr parseGameItem(const flash::Value& source);

  // What a store document holds, read without touching any state.
  struct Document {
    // The raw game entries that are objects, in order, when the document
    // lists at least one, else undefined.
    flash::Value games;
    // Set when the document has a non-empty promotion list.
    std::optional<std::vector<PromotItemPtr>> promots;
  };
  // Throws flash::Error (SyntaxError for text that is not JSON, TypeError
  // for a member of the wrong kind).
  static Document readDocument(std::string_view text);

  // Reads a downloaded body as the download's completion does: the lists
  // and the cache updated, then "dataReady" or "dataError".
  void applyData(std::string_view text);

 private:
  void construct();
  void onRemoteConfigReady(flash::events::Event& event);
  void loadData();
  void onDataLoaded(flash::events::Event& event);
  void setGames(const flash::Value& list);
  void dropLoader();
  void stopWaitingForConfig();

  std::optional<std::vector<GameItemPtr>> _games;
  std::optional<std::vector<PromotItemPtr>> _promots;
  std::shared_ptr<flash::net::URLLoader> loader_;
  bool waitingForConfig_ = false;
};

}  // namespace quillhaven::modules::appstore
