// The X11 side of a window's title. SDL writes WM_NAME through the process's locale, which is "C" here (the
// program never sets one), so a Japanese title lands there as its UTF-8 bytes in a Latin-1 (STRING) property and
// window lists that read WM_NAME show garbage. The title is written again as UTF8_STRING, in WM_NAME and in
// _NET_WM_NAME, which every current window manager and window list reads.
#include "platform/user/window_registry.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace user {

void SetX11WindowName(SDL_Window* window, const std::string& utf8Title) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (window == nullptr) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  const ::Window xwindow = info.info.x11.window;
  const Atom utf8String = XInternAtom(display, "UTF8_STRING", False);
  const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8Title.data());
  const int length = static_cast<int>(utf8Title.size());
  XChangeProperty(display, xwindow, XA_WM_NAME, utf8String, 8, PropModeReplace, bytes, length);
  XChangeProperty(display, xwindow, netWmName, utf8String, 8, PropModeReplace, bytes, length);
  XFlush(display);
#else
  (void)window;
  (void)utf8Title;
#endif
}

}  // namespace user
