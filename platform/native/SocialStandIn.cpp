#include "platform/native/SocialStandIn.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/display/BitmapData.h"
#include "platform/native/ExtensionContext.h"
#include "platform/native/GoViral.h"
#include "platform/native/NativeDialog.h"

namespace native::goviral {

using flash::Value;

namespace {

std::string arg(const flash::ValueList& args, size_t i) {
  return i < args.size() && !args[i].isNullish() ? args[i].toString() : std::string();
}

// The name a person knows the service by.
std::string serviceTitle(const std::string& service) {
  if (service == GVSocialServiceType::SINAWEIBO) return "Sina Weibo";
  if (service == GVSocialServiceType::FACEBOOK) return "Facebook";
  if (service == GVSocialServiceType::TWITTER) return "Twitter";
  if (service == GVSocialServiceType::SMS) return "Messages";
  return service;
}

}  // namespace

SocialStandIn::SocialStandIn(std::string id, NativeExtensions::Settings settings)
    : NativeExtension(std::move(id), std::move(settings)) {}

SocialStandIn::~SocialStandIn() { takeDown(); }

void SocialStandIn::takeDown() {
  for (auto& [n, composer] : composers_) composer->hide();
  composers_.clear();
}

bool SocialStandIn::offers(const std::string& service) const {
  static const std::vector<std::string> all = {GVSocialServiceType::SINAWEIBO, GVSocialServiceType::FACEBOOK,
                                               GVSocialServiceType::TWITTER, GVSocialServiceType::SMS};
  const auto& list = settings().services ? *settings().services : all;
  return std::find(list.begin(), list.end(), service) != list.end();
}

Value SocialStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                          const flash::ValueList& args) {
  const bool known = name == "isSupported" || name == "create" || name == "isFacebookSupported" ||
                     name == "initFacebook" || name == "isSocialServiceAvailable" ||
                     name == "displaySocialComposerView";
  if (!known) noSuchFunction(name);
  if (name == "isSupported" || name == "create" || name == "isFacebookSupported") return Value(scripted());
  if (!scripted()) return name == "isSocialServiceAvailable" ? Value(false) : Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();
  if (name == "initFacebook") return Value();
  const std::string service = arg(args, 0);
  if (name == "isSocialServiceAvailable") return Value(offers(service));

  // displaySocialComposerView(type, message, image, url)
  if (!offers(service)) return Value();
  const int n = nextComposer_++;
  std::string text = arg(args, 1);
  if (auto image = args.size() > 2 ? args[2].as<flash::display::BitmapData>() : nullptr)
    text += "\n[picture " + std::to_string(image->width()) + " x " + std::to_string(image->height()) + "]";
  if (const std::string url = arg(args, 3); !url.empty()) text += "\n" + url;
  auto composer = std::make_shared<NativeDialog>("Share on " + serviceTitle(service), text, POST_LABEL, CANCEL_LABEL);
  composer->onChoose = [this, n](const std::string& label) {
    composers_.erase(n);
    const char* type =
        label == POST_LABEL ? GVShareEvent::SOCIAL_COMPOSER_FINISHED : GVShareEvent::SOCIAL_COMPOSER_CANCELLED;
    if (auto c = context_.lock())
      send(*c, GoViral::COMPOSER_CLOSED,
           nlohmann::json({{"id", n}, {"type", type}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  };
  composers_[n] = composer;
  composer->show();
  return Value(n);
}

}  // namespace native::goviral
