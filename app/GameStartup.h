#pragma once
// Puts the game's movie (or the demonstration movie) on the stage.

#include "app/Options.h"
#include "platform/runtime/Player.h"
#include "platform/system/DeviceProfile.h"

namespace mossgate::app {

// The device the game runs on: the profile --device names (in --lang),
// turned upright when the configuration record asks for a portrait stage,
// as a phone shows a portrait app (the demonstration movie has no record
// and keeps the device as it is held).
flash::system::DeviceProfile deviceFor(const Options& options);

// Loads the movie's library, sizes the stage from it on the device's screen,
// chooses the data folder and creates the main timeline on the stage.
void startMovie(flash::runtime::Player& player, const flash::system::DeviceProfile& profile, const Options& options);

// Drops the services that outlive a frame (the ads, the pages and their web
// views) while the runtime is still there; the program's end calls it.
void stopMovie();

}  // namespace mossgate::app
