/*
 * Plays AdColony videos for the ad manager through one shared adapter. init makes the extension
 * object, subscribes to its status events and hands it the ids; until then isReady answers false
 * and showAd does nothing. Zone status is asked afresh on each query, so no ready flag is kept
 * here. A video's start and end come back as status codes that drive guard_, and guard_ in turn
 * keeps showAd from asking for a second video.
 */
#include "monetisation/ane/AdcolonyAd.h"

#include <vector>

#include "monetisation/ad/GameAdNames.h"
#include "platform/core/Error.h"
#include "platform/events/StatusEvent.h"
#include "platform/native/AirAdColony.h"
#include "platform/native/ExtensionContext.h"
#include "shell/GameConfig.h"
#include "shell/GameInfo.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using flash::events::StatusEvent;
using native::adcolony::AirAdColony;

flash::ClassInfo& AdcolonyAd::classInfo() {
  static flash::ClassInfo ci =
      flash::ClassBuilder<AdcolonyAd>("com.quillhaven.core.ane::AdcolonyAd", &ANEImp::classInfo())
          .prop("name", &AdcolonyAd::name)
          .prop("playing", &AdcolonyAd::playing)
          .build();
  return ci;
}

std::shared_ptr<AdcolonyAd> AdcolonyAd::instance() {
  if (!_instance) _instance = std::make_shared<AdcolonyAd>();
  return _instance;
}

void AdcolonyAd::reset() { _instance.reset(); }

AdcolonyAd::AdcolonyAd() : ANEImp(START_DELAY_MS) {
  // make_shared runs this constructor before instance() stores the result, so the check passes
  // there and throws only for a second object made while the shared one exists.
  if (_instance) throw flash::Error(SINGLETON_ERROR);
}

AdcolonyAd::~AdcolonyAd() {
  // listening_ is set only after the listener was added, so an adapter that never started, or
  // found no support, has nothing to remove.
  if (listening_ && adcolony && adcolony->adcContext)
    adcolony->adcContext->removeEventListener(StatusEvent::STATUS, Listener(this, &AdcolonyAd::onAdColonyStatus));
}

std::string AdcolonyAd::name() const { return ad::GameAdNames::ADCOLONY; }

void AdcolonyAd::init() {
  try {
    if (_initialized) return;
    _initialized = true;
    adcolony = std::make_shared<AirAdColony>();
    GameUtils::sendEvent("ADC_Init", Value::object({{"support", Value(adcolony->isSupported())}}));
    if (!adcolony->isSupported()) return;
    adcolony->setCustomID(GameUtils::localID());
    adcolony->adcContext->addEventListener(StatusEvent::STATUS, Listener(this, &AdcolonyAd::onAdColonyStatus));
    listening_ = true;
    flash::ValueList list{GameInfo::appId};
    const Value& ids = GameConfig::instance().adColonyIds;
    for (size_t i = 0; i < ids.length(); ++i) list.push_back(ids.at(i));
    adcolony->configure(list);
  } catch (...) {
    reportCaught(name() + " init");
  }
}

std::string AdcolonyAd::readyZone() {
  const Value& ids = GameConfig::instance().adColonyIds;
  // Element 0 is the application id.
  for (size_t i = 1; i < ids.length(); ++i) {
    const std::string zone = ids.at(i).toString();
    const std::string status = adcolony->statusForZone(zone);
    // The first match wins, so the order of the record's ids is the order of preference: with the
    // first zone at "2" and the second at "3", the second is returned.
    if (status == "3" || status == "active") return zone;
  }
  return {};
}

bool AdcolonyAd::isReady() {
  if (!adcolony) return false;
  try {
    return !readyZone().empty();
  } catch (...) {
    reportCaught(name() + " isReady");
    return false;
  }
}

void AdcolonyAd::showAd() {
  if (guard_.playing()) return;
  try {
    if (!isReady()) return;
    const std::string zone = readyZone();
    // isReady has just asked the same question, but the extension's answer can change between the
    // two calls.
    if (zone.empty()) {
      GameUtils::sendEvent("ADC_ShowAd", Value::object({{"result", Value(false)}}));
      return;
    }
    adcolony->showVideoAd(zone);
    GameUtils::sendEvent("ADC_ShowAd", Value::object({{"adId", Value(zone)}, {"result", Value(false)}}));
  } catch (...) {
    reportCaught(name() + " showAd");
    GameUtils::sendEvent("ADC_ShowAd", Value::object({{"result", Value(false)}}));
  }
}

void AdcolonyAd::onAdColonyStatus(flash::events::Event& e) {
  auto& status = static_cast<StatusEvent&>(e);
  if (status.level != AirAdColony::LEVEL) return;
  const std::string& code = status.code;
  if (code == "AdStarted") {
    guard_.started();
  } else if (code.find("AdFinished") != std::string::npos) {
    guard_.finished();
    // The code's fields are separated by "|"; the second says whether the video
    // was played out.
    std::vector<std::string> parts;
    // For "AdFinished|true|x" the bars are at 10 and 15, giving the parts AdFinished, true and x.
    // The last part is pushed before the loop stops, so a code without a bar gives one part and
    // done stays empty.
    for (size_t from = 0;;) {
      const size_t bar = code.find('|', from);
      parts.push_back(code.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    const std::string done = parts.size() > 1 ? parts[1] : std::string();
    if (done == "true") dispatchEvent(std::make_shared<flash::events::Event>(flash::events::Event::COMPLETE));
  }
}

}  // namespace quillhaven::core::ane
