#pragma once
// Plugs the cross-promotion modules into the shell: the HTML5 pages the
// game manager asks for, the corner open button and its icon, the
// open-store and logo commands, and the "more games" page.

namespace quillhaven::core {

void installModules();
// Drops the page manager, its pages and the open button (a fresh runtime, or a test).
void resetModules();

}  // namespace quillhaven::core
