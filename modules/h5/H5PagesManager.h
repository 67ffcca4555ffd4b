#pragma once
// The HTML5 pages of the page list, by channel.
//
// Once the remote configuration is in ("html5_init" to the game tracker),
// the list at its html5 address is downloaded once, with the common request
// variables; a reply that is not a page list (PageList) is a failed download
// and builds nothing. Each requested channel whose entry has an address and
// passes its day gate (at least "days" whole days since the configuration
// record's reference date; a gated entry is not built when the record holds
// no reference date) gets one H5Page, kept for the run, announced with
// Event.CHANGE. Gates are looked at when pages are built: when the list
// arrives and when a channel is requested later.
//
// openChannel opens a channel's page ("html5_open" {url, channel}; its
// closing sends "html5_close").

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/h5/PageList.h"
#include "platform/events/EventDispatcher.h"

namespace flash::net {
class URLLoader;
}

namespace quillhaven::modules::h5 {

class H5Page;

class H5PagesManager : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static std::shared_ptr<H5PagesManager> instance();
  static bool exists() { return static_cast<bool>(slot()); }
  static void reset();

  // Only instance() constructs: a second one throws.
  H5PagesManager();
  ~H5PagesManager() override;

  void requestChannel(const std::string& channel);
  std::shared_ptr<H5Page> getChannelPage(const std::string& channel) const;
  void openChannel(const std::string& channel);
  // The channel's page exists and has loaded.
  bool hasChannel(const std::string& channel) const;

  bool listLoaded() const { return pageList.has_value(); }
  const std::vector<std::string>& channels() const { return requestedChannels; }

 private:
  void init();
  void onRemoteConfig(flash::events::Event& event);
  void onPageListLoaded(flash::events::Event& event);
  void createPages();
  void onPageClosed(flash::events::Event& event);
  // Whether the entry's day gate lets it be built now.
  static bool gateOpen(int days);

  std::map<std::string, std::shared_ptr<H5Page>> pages;
  std::optional<PageList> pageList;
  std::vector<std::string> requestedChannels;
  std::shared_ptr<flash::net::URLLoader> loader_;
  bool listening_ = false;
  // Never destroyed at the end of the process, when the runtime it reaches
  // may be gone; reset() drops it while the runtime is there.
  static std::shared_ptr<H5PagesManager>& slot();
};

}  // namespace quillhaven::modules::h5
