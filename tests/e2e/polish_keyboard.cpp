// Kept apart from the test: Xlib's names (Window, None, Status) clash with Qt's and the test's.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A Polish keyboard: the letters with diacritics on keys of their own, lower case plain and upper
// case with Shift. Without them xdotool types each such letter on a spare key that it maps and
// unmaps around the key press, and a program that reads the key after the unmapping loses it.
bool addPolishLetters(const std::string& display) {
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy) return false;
    const std::vector<std::pair<KeySym, KeySym>> letters = {
        {0x1000105, 0x1000104}, {0x1000107, 0x1000106}, {0x1000119, 0x1000118},
        {0x1000142, 0x1000141}, {0x1000144, 0x1000143}, {XK_oacute, XK_Oacute},
        {0x100015B, 0x100015A}, {0x100017A, 0x1000179}, {0x100017C, 0x100017B}};
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(dpy, &first, &last);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(first), last - first + 1, &perCode);
    std::size_t placed = 0;
    for (int code = last; code >= first && placed < letters.size(); --code) {
        const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - first) * perCode;
        if (std::any_of(syms, syms + perCode, [](KeySym k) { return k != NoSymbol; })) continue;
        KeySym pair[2] = {letters[placed].first, letters[placed].second};
        XChangeKeyboardMapping(dpy, code, 2, pair, 1);
        ++placed;
    }
    XFree(map);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return placed == letters.size();
}
