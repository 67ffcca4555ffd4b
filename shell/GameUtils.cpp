#include "shell/GameUtils.h"

#include "shell/GameInfo.h"

namespace quillhaven::core {

namespace {
// The stage width that the screen width covers: the design width and both margins.
double coveredStageWidth() { return GameInfo::designWidth + 2 * GameInfo::marginX; }
}  // namespace

double GameUtils::stageToScreenX(double x) {
  return (GameInfo::marginX + x) / coveredStageWidth() * GameInfo::screenWidth();
}

double GameUtils::stageToScreenWidth(double w) { return w / coveredStageWidth() * GameInfo::screenWidth(); }

double GameUtils::stageToScreenY(double y) { return y / GameInfo::designHeight * GameInfo::screenHeight(); }

double GameUtils::stageToScreenHeight(double h) { return h / GameInfo::designHeight * GameInfo::screenHeight(); }

double GameUtils::screenToStageX(double x) {
  return coveredStageWidth() * (x / GameInfo::screenWidth()) - GameInfo::marginX;
}

double GameUtils::screenToStageWidth(double w) { return w / GameInfo::screenWidth() * coveredStageWidth(); }

double GameUtils::screenToStageY(double y) { return GameInfo::designHeight * y / GameInfo::screenHeight(); }

double GameUtils::screenToStageHeight(double h) { return h / GameInfo::screenHeight() * GameInfo::designHeight; }

}  // namespace quillhaven::core
