/*
 * Reports a tapped game through the shell's event hook, then leads the player to its link or its
 * store page.
 */
#include "modules/appstore/StoreLinks.h"

#include "platform/core/Value.h"
#include "platform/net/NavigateToURL.h"
#include "platform/net/URLRequest.h"
#include "shell/GameUtils.h"
#include "shell/ShellWiring.h"

namespace quillhaven::modules::appstore {

using flash::Value;

namespace {
// A missing field is sent as null, so the event has both keys either way.
Value textValue(const std::optional<std::string>& s) { return s ? Value(*s) : Value::null(); }
}  // namespace

void StoreLinks::openGame(const GameItemModel& game, const std::string& eventName, bool useLink) {
  if (core::ShellHooks::sendEvent) {
    // Whatever the hook throws is dropped, so that a failed report can't keep the game from
    // opening.
    try {
      core::ShellHooks::sendEvent(
          eventName, Value::object({{"name", textValue(game.name)}, {"id", textValue(game.id)}}), true, false);
    } catch (...) {
    }
  }
  // navigateToURL itself refuses anything but http and https.
  if (useLink && game.hasUrl())
    flash::net::navigateToURL(flash::net::URLRequest::make(*game.url));
  else
    core::GameUtils::openAppDetail(game.id.value_or(""));
}

}  // namespace quillhaven::modules::appstore
