#pragma once
// The GoViral extension's scripted interface (social sharing): the system's
// share composer for a service (GVSocialServiceType), and Facebook's set-up.
// create() makes the one instance on the extension's context ("social"); it
// throws when the extension cannot be made (absent), and `goViral` throws
// before it. A closed composer reaches the dialog listeners of its
// GVShareDispatcher on a later turn (the native half's status
// "composerClosed" {"id", "type"}).

#include <map>
#include <memory>
#include <string>

#include "platform/events/EventDispatcher.h"
#include "platform/native/GVShareDispatcher.h"

namespace flash::display {
class BitmapData;
}
namespace flash::external {
class ExtensionContext;
}

namespace native::goviral {

struct GVSocialServiceType {
  static constexpr const char* SINAWEIBO = "SINAWEIBO";
  static constexpr const char* FACEBOOK = "FACEBOOK";
  static constexpr const char* TWITTER = "TWITTER";
  static constexpr const char* SMS = "SMS";
};

class GoViral : public flash::events::EventDispatcher {
  FLASH_CLASS()
 public:
  static constexpr const char* EXTENSION_ID = "social";
  static constexpr const char* COMPOSER_CLOSED = "composerClosed";

  static bool isSupported();
  static void create();
  static std::shared_ptr<GoViral> goViral();
  // Forgets the instance (a fresh runtime, or a test).
  static void reset();

  explicit GoViral(std::shared_ptr<flash::external::ExtensionContext> context);
  ~GoViral() override;

  bool isFacebookSupported();
  void initFacebook(const std::string& appId, const std::string& permissions, bool frictionless);
  bool isSocialServiceAvailable(const std::string& type);
  std::shared_ptr<GVShareDispatcher> displaySocialComposerView(const std::string& type, const std::string& message,
                                                               const std::shared_ptr<flash::display::BitmapData>& image,
                                                               const std::string& url);

 private:
  void onStatus(flash::events::Event& event);

  std::shared_ptr<flash::external::ExtensionContext> context_;
  std::map<int, std::shared_ptr<GVShareDispatcher>> composers_;
};

}  // namespace native::goviral
