/*
 * Opens a connection to the default X display and maps a window that spans the full screen width
 * along its bottom edge. The window is marked as a dock, and its strut properties reserve its
 * height so that window managers keep other windows out of that band. If the display cannot be
 * opened, the constructor returns at once and leaves the window unset, which Shown reports as
 * false. The destructor destroys the window and then closes the connection.
 */
#include "X11Panel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>

namespace {

// The header keeps the display as void*, so this cast is needed before each Xlib call.
Display* Of(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

X11Panel::X11Panel(int height) : display_(XOpenDisplay(nullptr)) {
  Display* display = Of(display_);
  if (display == nullptr) return;
  const int screen = DefaultScreen(display);
  const int screenWidth = DisplayWidth(display, screen);
  const int screenHeight = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  // The window's top edge sits at screenHeight - height, so with a 1080-pixel screen and a height
  // of 40 the panel starts at y = 1040.
  window_ = XCreateWindow(display, RootWindow(display, screen), 0, screenHeight - height,
                          static_cast<unsigned>(screenWidth), static_cast<unsigned>(height), 0,
                          CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window_, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the start and end of each along its edge.
  const std::array<long, 12> strut{0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, screenWidth - 1};
  // Only bottom = height and bottom_end_x = screenWidth - 1 are non-zero, so the reservation spans
  // the full width of the bottom edge.
  XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut.data()),
                  static_cast<int>(strut.size()));
  // The older property takes only the first four values: left, right, top and bottom.
  XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut.data()), 4);
  XMapWindow(display, window_);
  XFlush(display);
}

X11Panel::~X11Panel() {
  Display* display = Of(display_);
  if (display == nullptr) return;
  if (window_ != 0) XDestroyWindow(display, window_);
  XCloseDisplay(display);
}
