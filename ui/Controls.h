#pragma once
// The one factory of the four windows' controls: positions and sizes in pixels within the
// parent, fonts given by family and pixel height as the windows were drawn, with the nearest
// installed family standing in. Every control gets its name, as the windows' code refers to it.

#include <QFont>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string_view>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;
class TImage;

namespace controls {

// A font of the family and pixel height (a Windows font height of -n is n pixels). Where the
// family is not installed, DejaVu Sans stands in for Verdana (drawn alike, the same widths) and
// Liberation Sans for MS Sans Serif (the same measure).
QFont windowsFont(const QString& family, int pixelHeight, bool bold = false);
// Verdana of 9 pixels: the labels, buttons and group boxes of every window.
QFont smallFont();

enum class Border {
    Dialog,        // dialog border with a close box only
    ToolWithClose, // small caption with a close box only
    ToolNoButtons, // small caption without any title-bar button
};

// A secondary window: its object name, caption, border, fixed client size, no icon of its own.
// Closing it only hides it; it keeps no application alive and belongs to no other window.
void setUpWindow(QWidget* w, const char* objectName, std::string_view caption, Border border,
                 QSize clientSize);
// The same, its frame centred on the screen (centreFrame).
void setUpCentredWindow(QWidget* w, const char* objectName, std::string_view caption, Border border,
                        QSize clientSize);

// Shows the window without blocking, or brings it forward when it is already shown.
void showWithoutBlocking(QWidget* w);

// A label that sizes itself to its plain text.
QLabel* label(QWidget* parent, const char* name, QPoint position, const QString& text,
              const QFont& font = smallFont());
// A label in blue, underlined: an address shown as plain text, clicking it does nothing.
QLabel* addressLabel(QWidget* parent, const char* name, QPoint position, const QString& text);
// The raised panel with the program's title, white on the caption colour.
QLabel* logoPanel(QWidget* parent, QRect geometry);
// A sunken frame: a box (QFrame::Panel), an etched frame (QFrame::Box) or a line.
QFrame* bevel(QWidget* parent, QRect geometry, QFrame::Shape shape = QFrame::Panel);
// A button that is never a default button: Enter and Esc have no special effect.
QPushButton* button(QWidget* parent, const char* name, QRect geometry, const QString& caption);
QGroupBox* groupBox(QWidget* parent, const char* name, QRect geometry, const QString& caption);
// A radio button that is a tab stop only while it is chosen.
QRadioButton* radioButton(QWidget* parent, const char* name, QRect geometry, const QString& text);
// A field that shows every character as "*", white with black MS Sans Serif, no length limit.
QLineEdit* passwordField(QWidget* parent, const char* name, QRect geometry);
TImage* image(QWidget* parent, const char* name, QRect geometry);
// A bar from 0 to 100 without text, never focused.
QProgressBar* progressBar(QWidget* parent, const char* name, QRect geometry);

} // namespace controls
