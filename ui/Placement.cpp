#include "Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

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
// move the window (the inside may stay where it was and the frame go around it) and Qt tells of
// no frame, so from its showing on the window is also looked at every few moments until then.
class RecentreWhenFramed : public QObject {
public:
    RecentreWhenFramed(QWidget* window, QPoint placed)
        : QObject(window), window_(window), placed_(placed) {
        setObjectName(kName);
        window->installEventFilter(this);
        looks_.setInterval(kLookEvery);
        connect(&looks_, &QTimer::timeout, this, [this] {
            if (++looked_ > kLooks) return finish();
            lookForFrame(true);
        });
        if (window->isVisible()) looks_.start();
    }

    static constexpr const char* kName = "RecentreWhenFramed";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        const QEvent::Type type = event->type();
        if (type == QEvent::Show && !looks_.isActive()) looks_.start();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
            type == QEvent::Paint || type == QEvent::WindowActivate)
            lookForFrame(false);
        return false;
    }

private:
    static constexpr int kLookEvery = 20; // milliseconds
    static constexpr int kLooks = 500;    // ten seconds: no window manager frames it after that
    static constexpr int kStillLooks = 5; // a tenth of a second at one place once framed

    // timed: a look of the timer's, which alone counts how long the frame has stood still.
    void lookForFrame(bool timed) {
        if (!window_->isVisible() || !framed(window_)) return;
        // The window manager puts the frame where the window was placed, or (for a window made
        // before it was placed) the inside, with the frame around it. On the way there the
        // window may be seen elsewhere for a moment, so another place is waited out. A frame that
        // stands still elsewhere for a few looks was put there by the window manager acting on an
        // earlier request (a box placed before it knew its size), and is centred all the same:
        // nobody can have moved a window they have not yet seen framed.
        const bool atPlace = window_->pos() == placed_ || window_->geometry().topLeft() == placed_;
        if (!atPlace) {
            if (!timed) return;
            const QPoint now = window_->pos();
            stillFor_ = now == lastSeen_ ? stillFor_ + 1 : 0;
            lastSeen_ = now;
            if (stillFor_ < kStillLooks) return;
        }
        window_->move(centred(window_));
        finish();
    }

    void finish() {
        looks_.stop();
        window_->removeEventFilter(this);
        deleteLater();
    }

    QWidget* window_;
    QPoint placed_;
    QPoint lastSeen_;
    int stillFor_ = 0;
    QTimer looks_;
    int looked_ = 0;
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
    // Placed anew: a wait for the frame from an earlier placing is over.
    delete window->findChild<QObject*>(QLatin1String(RecentreWhenFramed::kName),
                                       Qt::FindDirectChildrenOnly);
    const QPoint at = centred(window);
    QWindow* made = window->testAttribute(Qt::WA_WState_Created) ? window->windowHandle() : nullptr;
    // A window made already (a box fitting itself to its text as it shows) is told first that the
    // point is its frame's, as a window placed before it is made is: the window manager then moves
    // its inside below the title bar, and Qt learns the frame from that move.
    if (made && !framed(window)) made->setFramePosition(at);
    window->move(at);
    if (!framed(window)) new RecentreWhenFramed(window, at);
}
