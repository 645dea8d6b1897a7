#pragma once
// Where windows appear: centred by their frame (title bar and borders included), as a person
// sees the window, not by the area inside it.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top-left corner of a frame of the given inside size and frame margins, centred in area;
// a frame larger than the area starts at its top-left corner.
QPoint centredFramePosition(QRect area, QSize inside, QMargins frame);

enum class CentreOn {
    Screen,  // the whole screen
    WorkArea // the screen less the desktop's panels
};

// Centres a top-level window's frame on the primary screen. The frame's size is known only once
// the window manager has framed the window, so it is centred again then, unless it has been
// moved meanwhile.
void centreFrame(QWidget* window, CentreOn area);
