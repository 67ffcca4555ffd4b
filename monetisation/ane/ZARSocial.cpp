/*
 * Opens the system's share composer for a named service and passes the player's choice to a script
 * handler. Initialisation must succeed first, since both the availability query and sharing depend
 * on the flag it sets. A share then either opens a composer, whose dialog event answers the
 * handler later, or answers false before it returns.
 */
#include "monetisation/ane/ZARSocial.h"

#include "platform/core/Error.h"
#include "platform/display/BitmapData.h"
#include "platform/native/GoViral.h"
#include "shell/GameConfig.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ane {

using flash::Value;
using native::goviral::GoViral;
using native::goviral::GVShareEvent;
using native::goviral::GVSocialServiceType;

namespace {
// Calls a share handler; what it throws is reported, not passed on.
void answer(const Value& handler, bool finished) {
  if (handler.isNullish()) return;
  // The composer callback sends its analytics after calling this, so an exception escaping from
  // the handler would lose that event.
  try {
    handler.call({Value(finished)});
  } catch (...) {
    ANEImp::reportCaught("SOCIAL share handler");
  }
}
}  // namespace

flash::ClassInfo& ZARSocial::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<ZARSocial>("com.quillhaven.core.ane::ZARSocial", &ANEImp::classInfo())
          .method("isAvailable", &ZARSocial::isAvailable)
          .build();
  return ci;
}

std::shared_ptr<ZARSocial> ZARSocial::instance() {
  if (!_instance) _instance = std::make_shared<ZARSocial>();
  return _instance;
}

void ZARSocial::reset() { _instance.reset(); }

// For example, "twitter" becomes the extension's own constant, while a name matching none of the
// four is passed through as it is.
std::string ZARSocial::serviceType(const std::string& type) {
  if (type == SINA_WEIBO) return GVSocialServiceType::SINAWEIBO;
  if (type == FACEBOOK) return GVSocialServiceType::FACEBOOK;
  if (type == TWITTER) return GVSocialServiceType::TWITTER;
  if (type == SMS) return GVSocialServiceType::SMS;
  return type;
}

ZARSocial::ZARSocial() : ANEImp(START_DELAY_MS) {
  if (_instance) throw flash::Error(SINGLETON_ERROR);
}

void ZARSocial::init() {
  try {
    if (!GoViral::isSupported()) {
      GameUtils::sendEvent("Social_ShareInit", Value::object({{"result", Value(false)}}));
      // Leaves the initialised flag false, so later shares take the immediate false answer and
      // never reach the extension.
      return;
    }
    GoViral::create();
    const Value& ids = GameConfig::instance().facebookIds;
    // A record without a first id sets up no Facebook; sharing works all the same.
    if (ids.isArray() && !ids.at(0).isNullish()) {
      const std::string facebookId = ids.at(0).toString();
      if (!facebookId.empty() && GoViral::goViral()->isFacebookSupported())
        GoViral::goViral()->initFacebook(facebookId, "", false);
    }
    // Reached only when creation and any Facebook setup did not throw; an exception in either
    // leaves sharing switched off.
    _initialized = true;
    GameUtils::sendEvent("Social_ShareInit", Value::object({{"result", Value(true)}}));
  } catch (...) {
    reportCaught("SOCIAL init");
    GameUtils::sendEvent("Social_ShareInit", Value::object({{"result", Value(false)}}));
  }
}

bool ZARSocial::isAvailable(const std::string& type) {
  // Tested first so that the extension is not asked for before it has been created.
  if (!_initialized) return false;
  return GoViral::goViral()->isSocialServiceAvailable(serviceType(type));
}

void ZARSocial::share(const std::string& type, const std::string& message,
                      const std::shared_ptr<flash::display::BitmapData>& image, const std::optional<std::string>& url,
                      const Value& handler) {
  if (_initialized) {
    const std::string service = serviceType(type);
    auto goViral = GoViral::goViral();
    if (goViral->isSocialServiceAvailable(service)) {
      // The listener captures the handler and service by value because it runs from a dialog
      // event, when the caller's references may no longer be valid.
      goViral->displaySocialComposerView(service, message, image, url.value_or(""))
          ->addDialogListener([handler, service](const GVShareEvent& event) {
            // Any other dialog event, such as a cancelled composer, counts as not finished.
            const bool finished = event.type == GVShareEvent::SOCIAL_COMPOSER_FINISHED;
            answer(handler, finished);
            GameUtils::sendEvent("Social_Share",
                                 Value::object({{"result", Value(finished)}, {"type", Value(service)}}));
          });
      // The dialog listener now owes the answer; falling through would also give the handler an
      // early false.
      return;
    }
    // Sent only when the extension is running but lacks the service; a share made before
    // initialisation answers false without an event.
    GameUtils::sendEvent("Social_Share", Value::object({{"result", Value("unavailable")}, {"type", Value(service)}}));
  }
  answer(handler, false);
}

}  // namespace quillhaven::core::ane
