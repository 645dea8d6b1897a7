/*
 * Polls every 10 ms, while the watcher lives, for a visible active modal widget and gives it to
 * the oldest queued handler. Unless that handler answers it, the widget is recorded and dismissed,
 * by its first button or by closing it.
 */
#include "support/qt/ModalWatcher.h"

#include <QApplication>
#include <QPushButton>

namespace mirovant::test {

ModalWatcher::ModalWatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalWatcher::~ModalWatcher() {
    timer_.stop();
}

void ModalWatcher::poll() {
    QWidget* w = QApplication::activeModalWidget();
    // A handler may wait in its own event loop, where this timer fires again; answering_ stops
    // those polls here, so they neither take the next handler nor close the widget.
    if (answering_ || !w || !w->isVisible()) return;
    if (!handlers_.empty()) {
        Handler handler = handlers_.front();
        handlers_.erase(handlers_.begin());
        answering_ = true;
        const bool answered = handler(w);
        answering_ = false;
        if (answered) return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen_.push_back({box->windowTitle(), box->text(), box->icon(),
                         static_cast<int>(box->buttons().size()), box->windowModality(),
                         box->parentWidget() != nullptr});
        if (!box->buttons().isEmpty())
            box->buttons().first()->click();
        else
            box->close();
    } else {
        seen_.push_back({w->windowTitle(), QString(), QMessageBox::NoIcon, 0, w->windowModality(),
                         w->parentWidget() != nullptr});
        w->close();
    }
}

} // namespace mirovant::test
