// Kept apart from the test: Xlib's names (Window, None, Status) clash with Qt's and the test's.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace {
int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // a window gone meanwhile is no frame, not the end of the test
}
} // namespace

// A window's frame on the screen, the window manager's title bar and borders included, and the
// screen's size: {x, y, width, height, screen width, screen height}. Nothing while the window
// manager has not framed the window yet.
std::optional<std::array<int, 6>> frameOnScreen(const std::string& display,
                                                const std::string& window) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return std::nullopt;
    const auto previous = XSetErrorHandler(ignoreErrors);
    const ::Window w = std::strtoul(window.c_str(), nullptr, 10);
    std::optional<std::array<int, 6>> frame;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    ::Window child;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowAttributes(dpy, w, &attributes) &&
        XTranslateCoordinates(dpy, w, attributes.root, 0, 0, &x, &y, &child) &&
        XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 4) {
        const long* e = reinterpret_cast<const long*>(data); // left, right, top, bottom
        frame = std::array<int, 6>{x - int(e[0]),
                                   y - int(e[2]),
                                   attributes.width + int(e[0] + e[1]),
                                   attributes.height + int(e[2] + e[3]),
                                   DisplayWidth(dpy, DefaultScreen(dpy)),
                                   DisplayHeight(dpy, DefaultScreen(dpy))};
    }
    if (data) XFree(data);
    XCloseDisplay(dpy);
    XSetErrorHandler(previous);
    return frame;
}
