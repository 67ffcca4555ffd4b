#pragma once
// The game's scripted symbol clips: locks and their buttons, props, drop
// targets, start-screen animations, link clips and static clips.

namespace Mossgate_fla {

// Links every scripted clip class to its symbol name in the symbol registry,
// so that the timelines create them where the movie places those symbols.
// Each class takes its frames from the timeline of the same name when it is
// created; registering before or after the library is loaded is the same.
void registerGameClips();

}  // namespace Mossgate_fla
