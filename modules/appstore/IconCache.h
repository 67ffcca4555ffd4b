#pragma once
// The store's decoded pictures by address (the rows' icons, the promotion
// pictures), so that a row that scrolls back into view, or a promotion whose
// turn comes again, shows its picture at once instead of downloading it
// again. The cache holds at most a given number of bytes of pixels; past
// that the picture used longest ago goes first. A failed download is not
// kept: the next row with that address tries again.
//
//   if (auto icon = UIData::icons.find(url)) draw(icon);
//   else { ...download, decode...; UIData::icons.put(url, decoded); }

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace flash::display {
class BitmapData;
}

namespace quillhaven::modules::appstore {

class IconCache {
 public:
  // About ninety icons of the rows' 150 x 150 pixels, or five promotion
  // pictures at the panel's size on the largest screen (1243 x 276).
  static constexpr size_t DEFAULT_BUDGET_BYTES = size_t(8) << 20;

  IconCache() : IconCache(DEFAULT_BUDGET_BYTES) {}
  explicit IconCache(size_t budgetBytes) : budget_(budgetBytes) {}

  // The icon kept for `url` (now the most recently used), or null.
  std::shared_ptr<flash::display::BitmapData> find(const std::string& url);
  // Keeps `icon` for `url`, dropping the icons used longest ago while the
  // cache holds more than its budget. An icon larger than the whole budget
  // is not kept.
  void put(const std::string& url, const std::shared_ptr<flash::display::BitmapData>& icon);
  void clear();

  size_t size() const { return entries_.size(); }
  size_t bytes() const { return bytes_; }
  size_t budget() const { return budget_; }

 private:
  using Entry = std::pair<std::string, std::shared_ptr<flash::display::BitmapData>>;
  static size_t bytesOf(const flash::display::BitmapData& icon);
  void drop(std::list<Entry>::iterator it);

  size_t budget_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> byUrl_;
};

}  // namespace quillhaven::modules::appstore
