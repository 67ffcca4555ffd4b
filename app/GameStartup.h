#pragma once
// Puts the game's movie (or the demonstration movie) on the stage.

#include "app/Options.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"

namespace mossgate::app {

// Loads the movie's library, sizes the stage from it on the device's screen,
// chooses the data folder and creates the main timeline on the stage.
void startMovie(flash::runtime::Player& player, const flash::system::DeviceProfile& profile, const Options& options);

// Drops the services that outlive a frame (the ads, the pages and their web
// views) while the runtime is still there; the program's end calls it.
void stopMovie();

}  // namespace mossgate::app
