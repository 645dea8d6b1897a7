#pragma once
// Where windows appear: the main window, the information window, the password dialog and the
// simple message box are centred on the desktop (the primary screen less the panels the desktop
// keeps for itself, where windows are placed) by their frame, title bar and borders included, as
// a person sees the window, not by the area inside it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner of a frame of the given inside size and frame margins, centred in area;
// a frame larger than the area starts at its top-left corner.
QPoint centredFramePosition(QRect area, QSize inside, QMargins frame);

// The desktop: the primary screen less its panels; empty without a screen.
QRect desktopArea();

// Centres a top-level window's frame on the desktop at its present size. The frame is known only
// once the window manager has framed the window, so it is centred again then, unless it has been
// moved meanwhile.
void centreFrame(QWidget* window);
