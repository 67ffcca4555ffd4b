/*
 * Plays the native side of the video extension: init starts a load, a finished load makes a video
 * available, playAd spends it, and its end starts the next load. The loading_ and available_ flags
 * carry this cycle between calls and timers.
 */
#include "platform/native/VungleStandIn.h"

#include "platform/native/ExtensionContext.h"
#include "platform/native/VungleEvent.h"

namespace native::vungle {

using flash::Value;

namespace {
// A number of ms as the level of "adViewed" carries it.
std::string msText(double ms) { return Value(ms).toString(); }
}  // namespace

VungleStandIn::VungleStandIn(std::string id, NativeExtensions::Settings settings)
    : VideoStandIn(std::move(id), settings) {}

Value VungleStandIn::call(flash::external::ExtensionContext& context, const std::string& name,
                          const flash::ValueList& args) {
  if (name != "init" && name != "isAdAvailable" && name != "playAd") noSuchFunction(name);
  if (!scripted()) return name == "isAdAvailable" ? Value(false) : Value();
  context_ = context.sharedAs<flash::external::ExtensionContext>();

  if (name == "init") {
    const Value ids = args.empty() ? Value() : args[0];
    const Value first = ids.isArray() ? ids.at(0) : Value();
    appId_ = first.isNullish() ? std::string() : first.toString();
    // A repeated init does not start a second load while one is running or a video is waiting.
    if (!appId_.empty() && !loading_ && !available_) load();
    return Value();
  }
  if (name == "isAdAvailable") return Value(available_);
  // playAd
  if (!available_ || playing()) return Value();
  // Spent as it starts, so isAdAvailable answers false until another load succeeds.
  available_ = false;
  play("Vungle", "App: " + appId_, [this](bool, double watched, double length) {
    if (settings().reportEnd) {
      send(VungleEvent::AD_VIEWED, msText(watched) + "|" + msText(length));
      send(VungleEvent::AD_FINISHED);
    }
    load();
  });
  send(VungleEvent::AD_STARTED);
  return Value();
}

void VungleStandIn::load() {
  loading_ = true;
  const bool fails = requestFails(++requests_);
  after(settings().fillMs, [this, fails] {
    loading_ = false;
    if (fails) {
      after(RETRY_MS, [this] {
        // An init during the wait may have started or finished a load already, so the state is
        // checked again.
        if (!loading_ && !available_) load();
      });
      return;
    }
    available_ = true;
    send(VungleEvent::AD_PLAYABLE);
  });
}

void VungleStandIn::send(const std::string& code, const std::string& level) {
  // Once the context is gone, late timers send nothing.
  if (auto c = context_.lock()) NativeExtension::send(*c, code, level);
}

}  // namespace native::vungle
