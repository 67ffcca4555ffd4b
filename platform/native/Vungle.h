#pragma once
// The Vungle extension's scripted interface: one video at a time. Vungle::
// create makes the one instance, reached after that as Vungle::vungle(), on
// the extension's context ("vungle"); what the native half reports arrives
// on a later turn as VungleEvent on the instance (a status event's code is
// the event type; on "adViewed" its level is "WATCHED|LENGTH").
//
// The game was built with this interface but without the native half: when
// the extension is absent, create throws TypeError #1009 (the context it
// would call is null).

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::external {
class ExtensionContext;
}

namespace native::vungle {

class Vungle : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* EXTENSION_ID = "vungle";

  // Starts the extension with the application ids (the two other
  // arguments, for other platforms, are passed on as they are). Again: the
  // instance stays.
  static void create(const std::vector<std::string>& appIds, const flash::Value& androidIds,
                     const flash::Value& config);
  // The instance; throws flash::Error before create.
  static std::shared_ptr<Vungle> vungle();
  // Forgets the instance (a fresh runtime, or a test).
  static void reset();

  explicit Vungle(std::shared_ptr<flash::external::ExtensionContext> context);
  ~Vungle() override;

  bool isAdAvailable();
  // Plays a video (`config`: options, or null).
  void playAd(const flash::Value& config);

 private:
  void onStatus(flash::events::Event& event);

  std::shared_ptr<flash::external::ExtensionContext> context_;
};

}  // namespace native::vungle
