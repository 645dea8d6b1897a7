#pragma once
// Building blocks of the three secondary windows: fixed positions in pixels within the window,
// fonts given by family and pixel height, as the windows are laid out.

#include <QFont>
#include <QRect>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace secondary {

enum class Border {
    Dialog,        // dialog border with a close box only
    ToolWithClose, // small caption with a close box only
    ToolNoButtons, // small caption without any title-bar button
};

// Caption, border, fixed client size; closing only hides the window, which keeps no
// application alive and belongs to no other window.
void setUpWindow(QWidget* w, const QString& caption, Border border, int clientWidth,
                 int clientHeight);

// Places the window in the middle of the screen.
void centreOnScreen(QWidget* w);

// Shows the window without blocking, or brings it forward when it is already shown.
void showWithoutBlocking(QWidget* w);

// A font of the given family and pixel height; the closest installed family stands in.
QFont makeFont(const char* family, int pixelHeight, bool bold = false);
inline QFont verdana9() {
    return makeFont("Verdana", 9);
}

QLabel* label(QWidget* parent, int left, int top, const QString& text, const QFont& f = verdana9());
// A label in blue, underlined: an address shown as plain text.
QLabel* addressLabel(QWidget* parent, int left, int top, const QString& text);
QFrame* sunkenBox(QWidget* parent, const QRect& r);
QPushButton* button(QWidget* parent, const QRect& r, const QString& text);
// The raised panel with the program's caption, white on the caption colour.
QLabel* logoPanel(QWidget* parent, const QRect& r);

} // namespace secondary
