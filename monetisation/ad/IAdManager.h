#pragma once
// The contract through which the ad manager drives every ad network's
// adapter: its network name (a GameAdNames value, compared with the entries
// of the remote orders), an on/off switch, whether an ad would show now, and
// showing, closing and stopping for good.

#include <string>

#include "platform/events/EventDispatcher.h"

namespace quillhaven::core::ad {

class IAdManager {
 public:
  virtual ~IAdManager() = default;

  virtual std::string name() const = 0;
  virtual void setAvailable(bool value) = 0;
  virtual bool available() const = 0;
  virtual bool isReady() = 0;
  virtual void showAd() = 0;
  virtual void closeAd() = 0;
  virtual void dispose() = 0;

  // Where the adapter's events come from ("adReady", "complete").
  virtual flash::events::EventDispatcher& dispatcher() = 0;
};

}  // namespace quillhaven::core::ad
