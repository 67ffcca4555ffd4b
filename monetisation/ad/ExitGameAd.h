#pragma once
// The exit ad: the maker's page that the back key shows instead of the exit
// prompt once it has loaded. Before the record's ad start date and in a TV
// build init() does nothing at all (GameAdManager::adsDue); else it
// ("ExitAd_Init" {url}) reads the remote
// configuration as it is at that moment and, with an exit-ad address
// (revive.exitAd), reads the descriptor there ("ExitAd_InitAd" with it) and
// makes the page: loaded 15000 ms later, reloaded after each closing, links
// opening outside. The shell starts it once the remote configuration has
// arrived and the services have started (which decide whether this run
// shows ads). Showing it sends "ExitAd_Show".

#include <memory>

namespace flash::net {
class URLLoader;
}
namespace quillhaven::modules::h5 {
class H5Page;
}

namespace quillhaven::core::ad {

class ExitGameAd {
 public:
  static constexpr double LOAD_DELAY_MS = 15000;

  static ExitGameAd& instance();
  static bool exists() { return static_cast<bool>(slot()); }
  static void reset();

  // Only instance() constructs: a second one throws.
  ExitGameAd();
  ~ExitGameAd();

  void init();
  bool isReady() const;
  void showAd();
  void closeAd();

  const std::shared_ptr<modules::h5::H5Page>& exitPage() const { return page; }

 private:
  void loadDescriptor(const std::string& url);

  std::shared_ptr<modules::h5::H5Page> page;
  std::shared_ptr<flash::net::URLLoader> loader_;
  // Never destroyed at the end of the process, when the runtime it reaches
  // may be gone; reset() drops it while the runtime is there.
  static std::unique_ptr<ExitGameAd>& slot();
};

}  // namespace quillhaven::core::ad
