#pragma once
// Plugs the device services, social sharing and in-app purchase into the
// shell: the game manager's start of each, the purchase, sharing and
// device-service commands of the game-to-shell interface, and the store's
// product view for store pages (GameUtils::openAppDetail: inside the
// application when the store extension can show it, else the web page).
//
// A game whose record has no product ids has no purchases: the purchase
// commands then answer as without a store (nothing bought, no details, a
// purchase or restore does nothing) and no purchase adapter is made, so no
// store is asked and no purchase analytics are sent.

namespace quillhaven::core {

void installServices();
// Drops the device services, the rate-me prompt, sharing and the purchase
// adapter (a fresh runtime, or a test).
void resetServices();

}  // namespace quillhaven::core
