#pragma once
// Small timelines for runtime tests, defined in code.

#include <memory>
#include <string>
#include <vector>

#include "platform/display/MovieClip.h"
#include "platform/display/SymbolRegistry.h"
#include "platform/runtime/Player.h"

namespace testing_timeline {

using flash::display::Placement;
using flash::display::TimelineDef;

using flash::display::placeAt;


// frames[i] are the placements of frame i + 1; labels as (name, frame).
inline std::shared_ptr<TimelineDef> timeline(std::vector<std::vector<Placement>> frames,
                                             std::vector<flash::display::FrameLabel> labels = {}) {
  auto def = std::make_shared<TimelineDef>();
  def->totalFrames = static_cast<int>(frames.size());
  def->frames = std::move(frames);
  def->labels = std::move(labels);
  return def;
}

}  // namespace testing_timeline
