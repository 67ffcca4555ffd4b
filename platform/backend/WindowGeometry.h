#pragma once
// The size a window really has on the screen, asked of the window system.
//
// SDL keeps its own idea of a window's size, which it changes as soon as it
// asks for a change: on an X server without a window manager (Xvfb, a
// kiosk) a full-screen request goes unanswered and the window keeps its
// size, yet SDL takes the desktop's size for the window's, and after the
// request is taken back it may keep that size as "maximized".

#include <optional>
#include <utility>

struct SDL_Window;
struct SDL_SysWMmsg;

namespace flash::backend {

// The window's width and height in the window system's units (an X11
// window's pixels); empty when the window system cannot be asked (not X11,
// or built without Xlib), and SDL's own size is the one to go by.
std::optional<std::pair<int, int>> windowSystemSize(SDL_Window* window);

// The new size, when `message` (an SDL_SYSWMEVENT's) is the window system
// telling that `window` was resized; empty for anything else.
std::optional<std::pair<int, int>> windowSystemResize(const SDL_SysWMmsg* message, SDL_Window* window);

}  // namespace flash::backend
