#include "Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

bool framed(const QWidget* window) {
    return window->frameGeometry().size() != window->size();
}

QPoint centred(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                           frame.right() - inside.right(), frame.bottom() - inside.bottom());
    return centredFramePosition(desktopArea(), inside.size(), margins);
}

// Waits for the window manager's frame and centres the window once more by it, unless the window
// has been moved meanwhile (by the user, or by the window manager itself). Framing does not always
// move the window (the inside may stay where it was and the frame go around it), so the frame is
// looked for also when the window is first painted or activated.
class RecentreWhenFramed : public QObject {
public:
    RecentreWhenFramed(QWidget* window, QPoint placed)
        : QObject(window), window_(window), placed_(placed) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || !mayBeFramed(event->type()) || !framed(window_)) return false;
        // The window manager puts the frame where the window was placed, or (for a window made
        // before it was placed) the inside, with the frame around it.
        if (window_->pos() == placed_ || window_->geometry().topLeft() == placed_)
            window_->move(centred(window_));
        window_->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    static bool mayBeFramed(QEvent::Type type) {
        return type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
               type == QEvent::Paint || type == QEvent::WindowActivate;
    }

private:
    QWidget* window_;
    QPoint placed_;
};

} // namespace

QPoint centredFramePosition(QRect area, QSize inside, QMargins frame) {
    const QSize outside = inside.grownBy(frame);
    // A frame larger than the area keeps its title bar in it, where it can be taken and moved.
    return {area.x() + std::max(0, (area.width() - outside.width()) / 2),
            area.y() + std::max(0, (area.height() - outside.height()) / 2)};
}

QRect desktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void centreFrame(QWidget* window) {
    if (!QGuiApplication::primaryScreen()) return;
    window->move(centred(window));
    if (!framed(window)) new RecentreWhenFramed(window, window->pos());
}
