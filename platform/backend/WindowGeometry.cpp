/*
 * Asks Xlib for a window's real size, and picks the resize notices of one window out of raw X11
 * events. Both functions reach the X11 handles through SDL's window info, and both give an empty
 * result when the window is not an X11 one or Xlib was not built in.
 */
#include "platform/backend/WindowGeometry.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Last: Xlib's macros (None, Status, True ...) would clash with names above.
#ifdef MOSSGATE_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace flash::backend {

std::optional<std::pair<int, int>> windowSystemSize(SDL_Window* window) {
#ifdef MOSSGATE_HAVE_X11
  if (!window) return std::nullopt;
  SDL_SysWMinfo info;
  // SDL reads this version to learn which struct layout it may fill, so it has to be set before
  // the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return std::nullopt;
  if (attributes.width <= 0 || attributes.height <= 0) return std::nullopt;
  return std::pair{attributes.width, attributes.height};
#else
  (void)window;
  return std::nullopt;
#endif
}

std::optional<std::pair<int, int>> windowSystemResize(const SDL_SysWMmsg* message, SDL_Window* window) {
#ifdef MOSSGATE_HAVE_X11
  if (!message || !window || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& event = message->msg.x11.event;
  if (event.type != ConfigureNotify) return std::nullopt;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // A ConfigureNotify can concern another window, so its handle must equal this one's.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      event.xconfigure.window != info.info.x11.window)
    return std::nullopt;
  return std::pair{event.xconfigure.width, event.xconfigure.height};
#else
  (void)message;
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace flash::backend
