#pragma once
// The clips an inventory item is used on. Frame 1 shows what has been placed
// so far (or jumps to "end" when the clip's work is done); the drop rules
// start the rest with gotoAndPlay(2), which plays with the game's input off
// and may hand out the next item. The last one is the exit door, whose
// animation ends the game.

#include <initializer_list>
#include <vector>

#include "game/clips/ClipSupport.h"

namespace Mossgate_fla {

struct DropTargetDef {
  const char* symbol;
  std::vector<const char*> childFields;  // declared children, in declaration order
  bool* doneFlag;           // frame 1 jumps to "end" when set; or nullptr
  // Pieces placed one by one: child pieceChild + i shows while Var's
  // pieceFlag + i + "Hitted" is set (i = 1 … pieces).
  const char* pieceChild;
  const char* pieceFlag;
  int pieces;
  double* placedCount;      // with all pieces placed frame 1 jumps to "end"; or nullptr
  int inputOnFrame;         // 0: the played part has no such frame
  int lastFrame;            // 0: the clip never plays
  const char* offered;      // item offered on the last frame, or nullptr
  const char* handed;       // item sent to the inventory on the input-on frame, or nullptr
  bool* handedFlag;         // Var's record that the handed item was taken
};

class DropTargetClip : public flash::display::MovieClip {
  FLASH_CLASS()
 public:
  flash::Value a;  // the loop counter of frame 1

  void frame1();
  virtual void frame2();
  void frameInputOn();
  virtual void frameLast();

 protected:
  explicit DropTargetClip(const DropTargetDef& def);
  static flash::ClassInfo describe(const DropTargetDef& def);

 private:
  const DropTargetDef& def_;
};

MOSSGATE_CLIP_CLASS(Symbol17_152, DropTargetClip);
MOSSGATE_CLIP_CLASS(sprite3_50, DropTargetClip);
MOSSGATE_CLIP_CLASS(Symbol35_186, DropTargetClip);
MOSSGATE_CLIP_CLASS(Symbol62_83, DropTargetClip);
MOSSGATE_CLIP_CLASS(Symbol65_188, DropTargetClip);

// The exit door: the key turns and the door opens while the back button is
// hidden; one second after the last frame the game is over.
class Symbol1_166 final : public DropTargetClip {
  FLASH_CLASS()
 public:
  static constexpr const char* kSymbol = "Mossgate_fla::Symbol1_166";
  static constexpr double kGameOverDelayMs = 1000;
  Symbol1_166();

  void gggg();
  void frame2() override;
  void frame24();
  void frameLast() override;
};

}  // namespace Mossgate_fla
