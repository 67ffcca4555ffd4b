#pragma once
// Plugs the ads into the shell: the game manager's start of the ad manager
// (with the house ad), pause and play, tap pacing once the remote
// configuration has a click order, the exit ad (started when the remote
// configuration arrives, shown by the back key once ready), and the ad
// commands of the game-to-shell interface.

namespace quillhaven::core {

void installAds();
// Drops the ad manager, the adapters, tap pacing and the adapters' start
// queue (a fresh runtime, or a test).
void resetAds();

}  // namespace quillhaven::core
