// Kept apart from the test: Xlib's names (Window, None, Status) clash with Qt's and the test's.
// Also the desktop around the program: its work area, a panel, the window manager's close.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdlib>
#include <memory>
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

// The desktop's work area {x, y, width, height}: the screen less what panels reserve, as the
// window manager tells it (_NET_WORKAREA of the first desktop).
std::optional<std::array<int, 4>> workArea(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return std::nullopt;
    std::optional<std::array<int, 4>> area;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WORKAREA", False), 0,
                           4, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 4) {
        const long* a = reinterpret_cast<const long*>(data);
        area = std::array<int, 4>{int(a[0]), int(a[1]), int(a[2]), int(a[3])};
    }
    if (data) XFree(data);
    XCloseDisplay(dpy);
    return area;
}

// A panel along the top of the screen, as a desktop's task bar: a dock window reserving its
// height (_NET_WM_STRUT and _NET_WM_STRUT_PARTIAL). It stays while the handle lives.
std::shared_ptr<void> reservePanel(const std::string& display, int height) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return nullptr;
    const int width = DisplayWidth(dpy, DefaultScreen(dpy));
    const ::Window panel = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, unsigned(width),
                                               unsigned(height), 0, 0, 0x404040);
    Atom dock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
    long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    XChangeProperty(dpy, panel, XInternAtom(dpy, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 4);
    XSizeHints where{}; // at the top, not where the window manager would place a new window
    where.flags = USPosition | PPosition;
    XSetWMNormalHints(dpy, panel, &where);
    XWMHints input{}; // a panel never takes the keyboard
    input.flags = InputHint;
    input.input = False;
    XSetWMHints(dpy, panel, &input);
    XMapWindow(dpy, panel);
    XSync(dpy, False);
    return std::shared_ptr<void>(dpy, [](void* d) { XCloseDisplay(static_cast<Display*>(d)); });
}

// Asks the window manager to close a window, as its close box does (_NET_CLOSE_WINDOW).
bool askWindowManagerToClose(const std::string& display, const std::string& window) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::strtoul(window.c_str(), nullptr, 10);
    event.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager or task bar, as the user's own request
    const Status sent = XSendEvent(dpy, DefaultRootWindow(dpy), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent != 0;
}
