#pragma once
// Plugs the in-game store into the shell until the corner open button is
// there to carry it: when the remote configuration has arrived the store
// module starts (its data downloads), the open-API command that opens the
// store opens it once it is ready, and while it is open the game is paused.
// Nothing is plugged in when an open button has taken the shell's hook.

namespace quillhaven::modules::appstore {

void installAppStore();

}  // namespace quillhaven::modules::appstore
