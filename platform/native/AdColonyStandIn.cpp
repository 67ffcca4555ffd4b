/*
 * Plays the ad network by moving each zone through the status strings in zones_. load() marks a
 * zone "loading" and a timer settles it as ready or "off"; showVideoAd uses up a ready zone, and
 * the end of the video calls load() again. Events go to the context of the latest scripted call.
 */
#include "platform/native/AdColonyStandIn.h"

#include "platform/native/AirAdColony.h"
#include "platform/native/ExtensionContext.h"

namespace native::adcolony {

using flash::Value;

AdColonyStandIn::AdColonyStandIn(std::string id, NativeExtensions::Settings settings)
    : VideoStandIn(std::move(id), settings) {}

Value AdColonyStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                            const flash::ValueList& args) {
  const bool known = name == "isSupported" || name == "setCustomID" || name == "configure" || name == "statusForZone" ||
                     name == "showVideoAd";
  if (!known) noSuchFunction(name);
  if (name == "isSupported") return Value(scripted());
  if (!scripted()) return Value();
  // Held weakly, so timers that outlast the context find it gone and send() drops their events.
  context_ = context.sharedAs<flash::external::ExtensionContext>();
  const std::string zone = args.empty() || args[0].isNullish() ? std::string() : args[0].toString();

  if (name == "setCustomID") return Value();
  if (name == "configure") {
    // The application's own id, the network's app id, then the zones.
    for (size_t i = 2; i < args.size(); ++i) {
      const std::string z = args[i].toString();
      // A zone already known keeps its status, so configuring it twice starts one request, not
      // two.
      if (!zones_.count(z)) load(z);
    }
    return Value();
  }
  if (name == "statusForZone") {
    auto it = zones_.find(zone);
    return Value(it == zones_.end() ? std::string("invalid") : it->second);
  }
  // showVideoAd
  auto it = zones_.find(zone);
  // A zone that is unknown or not ready, or a video already playing, makes the call do nothing.
  if (it == zones_.end() || it->second != settings().readyStatus || playing()) return Value();
  // Used up before playback starts, so the zone cannot be shown again until load() has refilled
  // it.
  it->second = "off";
  play("AdColony", "Zone: " + zone, [this, zone](bool completed, double, double) {
    if (settings().reportEnd) {
      send(std::string("AdFinished|") + (completed ? "true" : "false") + "|" + zone);
      if (completed) send("V4VCReward|true|" + zone);
    }
    load(zone);
  });
  send("AdStarted");
  return Value();
}

void AdColonyStandIn::load(const std::string& zone) {
  zones_[zone] = "loading";
  // Requests are counted across all zones, so the order of loading decides which zone a failure
  // hits.
  const bool fails = requestFails(++requests_);
  after(settings().fillMs, [this, zone, fails] {
    if (fails) {
      zones_[zone] = "off";
      send("AdAvailabilityChange|false|" + zone);
      after(RETRY_MS, [this, zone] {
        if (zones_[zone] == "off") load(zone);
      });
      return;
    }
    // Stored before the event is sent, so a listener asking for the status finds the zone ready.
    zones_[zone] = settings().readyStatus;
    send("AdAvailabilityChange|true|" + zone);
  });
}

void AdColonyStandIn::send(const std::string& code) {
  if (auto c = context_.lock()) NativeExtension::send(*c, code, AirAdColony::LEVEL);
}

}  // namespace native::adcolony
