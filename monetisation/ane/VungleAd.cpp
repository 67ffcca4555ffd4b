/*
 * Connects the Vungle extension to the ad manager's interface. Initialisation creates the
 * extension and subscribes to its events; showing an ad only asks for playback, and everything
 * after that is driven by the events, which start and end the guard or report a watched video as
 * complete. Failures inside the extension are caught and reported here, so the calls that start,
 * query or show an ad do not pass them on.
 */
#include "monetisation/ane/VungleAd.h"

#include "monetisation/ad/GameAdNames.h"
#include "platform/core/Error.h"
#include "platform/native/Vungle.h"
#include "platform/native/VungleEvent.h"
#include "shell/GameConfig.h"
#include "shell/GameUtils.h"

namespace quillhaven::core::ane {

using flash::Value;
using flash::events::Listener;
using native::vungle::Vungle;
using native::vungle::VungleEvent;

namespace {
const char* const kVungleEvents[] = {VungleEvent::AD_PLAYABLE, VungleEvent::AD_STARTED, VungleEvent::AD_FINISHED,
                                     VungleEvent::AD_VIEWED};
}  // namespace

flash::ClassInfo& VungleAd::classInfo() {
  static flash::ClassInfo ci = flash::ClassBuilder<VungleAd>("com.quillhaven.core.ane::VungleAd", &ANEImp::classInfo())
                                   .prop("name", &VungleAd::name)
                                   .prop("playing", &VungleAd::playing)
                                   .build();
  return ci;
}

std::shared_ptr<VungleAd> VungleAd::instance() {
  if (!_instance) _instance = std::make_shared<VungleAd>();
  return _instance;
}

void VungleAd::reset() { _instance.reset(); }

VungleAd::VungleAd() : ANEImp(START_DELAY_MS) {
  // The accessor constructs while the static pointer is still empty, so this stops only a second,
  // direct construction.
  if (_instance) throw flash::Error(SINGLETON_ERROR);
}

VungleAd::~VungleAd() {
  // Set only after every listener was added; while it is null there is nothing to detach. The
  // listeners hold a raw pointer to this object, so they must go before it does.
  if (!listened_) return;
  for (const char* type : kVungleEvents) listened_->removeEventListener(type, Listener(this, &VungleAd::onVungleEvent));
}

std::string VungleAd::name() const { return ad::GameAdNames::VUNGLE; }

void VungleAd::init() {
  try {
    if (_initialized) return;
    // Set before the extension is created, so a repeated call does nothing even if the first one
    // threw.
    _initialized = true;
    const std::string appId = GameConfig::instance().vungleIds.at(0).toString();
    Vungle::create({appId}, Value::null(), Value::null());
    // With an empty id the extension has been created, but no listener is added and no start event
    // is sent.
    if (appId.empty()) return;
    auto vungle = Vungle::vungle();
    for (const char* type : kVungleEvents) vungle->addEventListener(type, Listener(this, &VungleAd::onVungleEvent));
    listened_ = vungle;
    GameUtils::sendEvent("Vungle_Init");
  } catch (...) {
    reportCaught(name() + " init");
  }
}

bool VungleAd::isReady() {
  if (!_initialized) return false;
  try {
    return Vungle::vungle()->isAdAvailable();
  } catch (...) {
    reportCaught(name() + " isReady");
    return false;
  }
}

void VungleAd::showAd() {
  if (guard_.playing()) return;
  try {
    // Having no video ready is not a failed request: it returns without an analytics event.
    if (!isReady()) return;
    Vungle::vungle()->playAd(Value::null());
    GameUtils::sendEvent("Vungle_ShowAd", Value::object({{"result", Value(true)}}));
  } catch (...) {
    reportCaught(name() + " showAd");
    GameUtils::sendEvent("Vungle_ShowAd", Value::object({{"result", Value(false)}}));
  }
}

void VungleAd::onVungleEvent(flash::events::Event& e) {
  const std::string& type = e.type();
  if (type == VungleEvent::AD_STARTED) {
    guard_.started();
  } else if (type == VungleEvent::AD_FINISHED) {
    guard_.finished();
  } else if (type == VungleEvent::AD_VIEWED) {
    // The share must exceed the limit: 24 watched of 30 is exactly 0.8 and completes nothing,
    // while 27 of 30 is 0.9 and does.
    auto* viewed = dynamic_cast<VungleEvent*>(&e);
    // A video of no length was not watched.
    if (viewed && viewed->length > 0 && viewed->watched / viewed->length > WATCHED_SHARE)
      dispatchEvent(std::make_shared<flash::events::Event>(flash::events::Event::COMPLETE));
  }
}

}  // namespace quillhaven::core::ane
