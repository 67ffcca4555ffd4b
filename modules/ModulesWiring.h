#pragma once
// Plugs the cross-promotion modules into the shell: the HTML5 pages the
// game manager asks for, the corner open button (the "appWall" page, then the
// in-game store) and its icon, the open-store and logo commands, the
// "more games" page, and the start screen's game tiles.

namespace quillhaven::core {

void installModules();
// Drops the page manager, its pages, the open button and the store data (a
// fresh runtime, or a test).
void resetModules();

}  // namespace quillhaven::core
