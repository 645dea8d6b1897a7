#include "Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QRect areaOf(CentreOn area) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return area == CentreOn::WorkArea ? screen->availableGeometry() : screen->geometry();
}

QPoint centred(const QWidget* window, CentreOn area) {
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                           frame.right() - inside.right(), frame.bottom() - inside.bottom());
    return centredFramePosition(areaOf(area), inside.size(), margins);
}

// Waits for the window manager's frame and centres the window once more by it.
class RecentreWhenFramed : public QObject {
public:
    RecentreWhenFramed(QWidget* window, CentreOn area, QPoint placed)
        : QObject(window), window_(window), area_(area), placed_(placed) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::Show)) {
            if (window_->frameGeometry().size() != window_->size()) {
                if (window_->pos() == placed_) window_->move(centred(window_, area_));
                deleteLater();
                window_->removeEventFilter(this);
            }
        }
        return false;
    }

private:
    QWidget* window_;
    CentreOn area_;
    QPoint placed_;
};

} // namespace

QPoint centredFramePosition(QRect area, QSize inside, QMargins frame) {
    const QSize outside = inside.grownBy(frame);
    // A frame larger than the area keeps its title bar in it, where it can be taken and moved.
    return {area.x() + std::max(0, (area.width() - outside.width()) / 2),
            area.y() + std::max(0, (area.height() - outside.height()) / 2)};
}

void centreFrame(QWidget* window, CentreOn area) {
    if (!QGuiApplication::primaryScreen()) return;
    const QPoint at = centred(window, area);
    window->move(at);
    if (window->frameGeometry().size() == window->size())
        new RecentreWhenFramed(window, area, window->pos());
}
