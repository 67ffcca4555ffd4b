#pragma once
// The Baidu ads extension's scripted interface: one interstitial. The one
// instance (getInstance) calls the native function of the same name on the
// extension's context ("baidu") for each operation; what the native half
// reports arrives on a later turn as BaiDuAdEvent (the status event's code)
// on the instance.
//
// The game was built with this interface but without the native half: when
// the extension is absent, getInstance gives an instance whose every
// operation throws TypeError #1009 (the context it would call is null).

#include <memory>
#include <string>

#include "platform/core/Value.h"
#include "platform/events/EventDispatcher.h"

namespace flash::external {
class ExtensionContext;
}

namespace native::baidu {

class BaiDu : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* EXTENSION_ID = "baidu";

  static std::shared_ptr<BaiDu> getInstance();
  // Forgets the instance (a fresh runtime, or a test).
  static void reset();

  explicit BaiDu(std::shared_ptr<flash::external::ExtensionContext> context);
  ~BaiDu() override;

  // The extension works on this device.
  bool supportDevice();
  void setKeys(const std::string& appId, const flash::Value& appKey);
  void cacheInterstitial(int n = 0);
  void showInterstitial();

 private:
  flash::external::ExtensionContext& context();
  void onStatus(flash::events::Event& event);

  std::shared_ptr<flash::external::ExtensionContext> context_;
};

}  // namespace native::baidu
