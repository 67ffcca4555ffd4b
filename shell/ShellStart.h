#pragma once
// What the start-up hook starts once the symbol library is in: the system
// manager and the game manager. They register themselves here.

#include <functional>
#include <memory>

#include "platform/core/ScriptObject.h"

namespace flash::display {
class MovieClip;
}

namespace quillhaven::core {

struct ShellStart {
  // GameSystemManager.init().
  static inline std::function<void()> initSystemManager;
  // new GameManager(timeline); its result is kept by the timeline.
  static inline std::function<std::shared_ptr<flash::ScriptObject>(flash::display::MovieClip& timeline)>
      createGameManager;
  // The key overlay's layoutKeys(), when the game manager has one.
  static inline std::function<void()> layoutKeys;
};

}  // namespace quillhaven::core
