/*
 * Pairs a list ordered by last use with a map from address to list node; both change together with
 * the byte total.
 */
#include "modules/appstore/IconCache.h"

#include "platform/display/BitmapData.h"

namespace quillhaven::modules::appstore {

// Counts four bytes a pixel: 150 x 150 makes 90000.
size_t IconCache::bytesOf(const flash::display::BitmapData& icon) {
  return static_cast<size_t>(icon.width()) * static_cast<size_t>(icon.height()) * 4;
}

std::shared_ptr<flash::display::BitmapData> IconCache::find(const std::string& url) {
  auto it = byUrl_.find(url);
  if (it == byUrl_.end()) return nullptr;
  // Moves the node without copying it, so the iterator in byUrl_ stays valid.
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->second;
}

void IconCache::put(const std::string& url, const std::shared_ptr<flash::display::BitmapData>& icon) {
  // The old picture goes even if the new one is then refused.
  if (auto it = byUrl_.find(url); it != byUrl_.end()) drop(it->second);
  if (!icon || bytesOf(*icon) > budget_) return;
  entries_.emplace_front(url, icon);
  byUrl_[url] = entries_.begin();
  bytes_ += bytesOf(*icon);
  while (bytes_ > budget_) drop(std::prev(entries_.end()));
}

void IconCache::drop(std::list<Entry>::iterator it) {
  bytes_ -= bytesOf(*it->second);
  // The key lives in the node, so the node is erased last.
  byUrl_.erase(it->first);
  entries_.erase(it);
}

void IconCache::clear() {
  entries_.clear();
  byUrl_.clear();
  bytes_ = 0;
}

}  // namespace quillhaven::modules::appstore
