#pragma once
// The program's three kinds of message box. Each is modal for the whole program (every window
// is disabled while it shows) and has one OK button.

#include <QString>

class QWidget;

// A warning: caption "Ostrzeżenie", no icon, over the given window.
void showWarning(QWidget* parent, const QString& text);

// The simple message dialog: caption the application title, no icon, centred on the desktop as
// the program's windows are (Placement.h).
void showMessage(const QString& text);

// The error box: the message with its full stop (see withFullStop), caption the application
// title, an error icon, over the active window.
void showErrorBox(const QString& message);

// The message with a full stop appended when it is not empty and its last character comes
// after the full stop in the code table (after a letter, digit, colon or question mark).
QString withFullStop(const QString& message);
