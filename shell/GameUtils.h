#pragma once
// Static helpers shared by the whole shell.
//
// Conversions between screen pixels (the device's physical pixels) and
// stage units (the coordinates of the stage content), from the factors in
// GameInfo. The margin is horizontal only: with "showAll" the design area
// is centred between two side margins of marginX stage units each.

namespace quillhaven::core {

class GameUtils {
 public:
  GameUtils() = delete;

  // ---- design-unit conversions ----
  static double stageToScreenX(double x);
  static double stageToScreenY(double y);
  static double stageToScreenWidth(double w);
  static double stageToScreenHeight(double h);
  static double screenToStageX(double x);
  static double screenToStageY(double y);
  static double screenToStageWidth(double w);
  static double screenToStageHeight(double h);
};

}  // namespace quillhaven::core
