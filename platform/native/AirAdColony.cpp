/*
 * Passes each call by name to an extension context that the object creates on construction and
 * disposes of on destruction.
 */
#include "platform/native/AirAdColony.h"

#include "platform/core/Error.h"
#include "platform/native/ExtensionContext.h"

namespace native::adcolony {

using flash::Value;

AirAdColony::AirAdColony() : adcContext(flash::external::ExtensionContext::createExtensionContext(EXTENSION_ID)) {
  // Throwing here lets the methods below call through adcContext without a null check.
  if (!adcContext) throw flash::ReferenceError("Error #1065: Variable AirAdColony is not defined.", 1065);
}

AirAdColony::~AirAdColony() {
  // The member is public, so a holder may have cleared it before this runs.
  if (adcContext) adcContext->dispose();
}

bool AirAdColony::isSupported() { return adcContext->call("isSupported").toBoolean(); }

void AirAdColony::setCustomID(const std::string& id) { adcContext->call("setCustomID", {Value(id)}); }

void AirAdColony::configure(const flash::ValueList& args) { adcContext->call("configure", args); }

std::string AirAdColony::statusForZone(const std::string& zone) {
  return adcContext->call("statusForZone", {Value(zone)}).toString();
}

void AirAdColony::showVideoAd(const std::string& zone) { adcContext->call("showVideoAd", {Value(zone)}); }

}  // namespace native::adcolony
