#pragma once
// What a timeline symbol is made of: its frames, labels and the children each
// frame places. A child stays the same instance across frames for as long as
// consecutive frames place it with the same placement id.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geom/Geom.h"

namespace flash::display {

struct Placement {
  int depth = 0;          // lower depths are drawn first
  uint32_t id = 0;        // > 0; the same id on the next frame keeps the instance
  std::string symbol;     // what to create
  std::string name;       // instance name, may be empty
  geom::Matrix matrix;
  double alpha = 1;
  bool visible = true;
};

// A placement at a point, unscaled.
inline Placement placeAt(const std::string& symbol, const std::string& name, uint32_t id, int depth = 1,
                         double x = 0, double y = 0) {
  Placement p;
  p.symbol = symbol;
  p.name = name;
  p.id = id;
  p.depth = depth;
  p.matrix = geom::Matrix::translation(x, y);
  return p;
}

struct FrameLabel {
  std::string name;
  int frame;  // 1-based
};

struct TimelineDef {
  std::string name;
  int totalFrames = 1;
  std::vector<FrameLabel> labels;
  // frames[i] holds the placements of frame i + 1, by depth.
  std::vector<std::vector<Placement>> frames;
  // Frames that play a library sound when entered (1-based frame, sound name).
  std::vector<std::pair<int, std::string>> sounds;

  const std::vector<Placement>& placements(int frame) const;
  // 1-based frame of a label, or 0.
  int frameOfLabel(const std::string& label) const;
  // The label in effect at a frame (the last one at or before it), or "".
  std::string labelAt(int frame) const;
};

}  // namespace flash::display
