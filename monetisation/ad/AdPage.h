#pragma once
// The page of the house ad or the exit ad, made from its descriptor: loaded
// `delayMs` after it is made, reloaded after each closing, its links opening
// outside. An error while making it gives no page (the ad stays not ready)
// and is reported, each distinct error once, where the adapters report the
// errors they go on without (ANEImp::reportCaught).

#include <functional>
#include <memory>
#include <string>

namespace quillhaven::modules::h5 {
class H5Page;
}

namespace quillhaven::core::ad {

struct AdDescriptor;

struct AdPage {
  // `where` names the ad in a report ("REVIVE page").
  static std::shared_ptr<modules::h5::H5Page> make(const AdDescriptor& d, int delayMs, const std::string& where);

  // How a page is made: (address, delay, width, height); empty, the page
  // view itself. A test may put one that fails.
  using Factory = std::function<std::shared_ptr<modules::h5::H5Page>(const std::string&, int, int, int)>;
  static inline Factory factory;
};

}  // namespace quillhaven::core::ad
