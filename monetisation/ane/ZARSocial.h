#pragma once
// Social sharing through the system's composer (the GoViral extension): a
// message, an optional picture and an optional link to Sina Weibo, Facebook,
// Twitter or SMS, with the outcome reported to a handler. The game manager
// makes it when the record has Facebook ids (not in a TV build); the start
// queue starts it once 5000 ms have passed since the application started.
//
// Until it has started, and for the whole run when the extension cannot be
// made (as in the build this game shipped with), every service is
// unavailable and every share answers false at once.
//
//   "Social_ShareInit"  {"result": true | false}
//   "Social_Share"      {"result": true | false | "unavailable", "type": service}

#include <memory>
#include <optional>
#include <string>

#include "monetisation/ane/ANEImp.h"
#include "platform/core/Value.h"

namespace flash::display {
class BitmapData;
}

namespace quillhaven::core::ane {

class ZARSocial : public ANEImp {
  FLASH_CLASS()
 public:
  static constexpr const char* SINGLETON_ERROR = "Please use static instance property!";
  static constexpr int START_DELAY_MS = 5000;
  // The services by the names the game uses; each goes to the extension by its own name.
  static constexpr const char* SINA_WEIBO = "sinaweibo";
  static constexpr const char* FACEBOOK = "facebook";
  static constexpr const char* TWITTER = "twitter";
  static constexpr const char* SMS = "sms";

  static std::shared_ptr<ZARSocial> instance();
  static bool exists() { return static_cast<bool>(_instance); }
  // Drops the instance (a fresh runtime, or a test).
  static void reset();
  // The extension's name for a service; any other name unchanged.
  static std::string serviceType(const std::string& type);

  ZARSocial();

  void init() override;
  bool isAvailable(const std::string& type);
  // `handler` (a function, or null) receives true when the player completed
  // the share, false otherwise (also when nothing could be opened).
  void share(const std::string& type, const std::string& message,
             const std::shared_ptr<flash::display::BitmapData>& image = nullptr,
             const std::optional<std::string>& url = std::nullopt, const flash::Value& handler = flash::Value::null());

 private:
  static inline std::shared_ptr<ZARSocial> _instance;
};

}  // namespace quillhaven::core::ane
