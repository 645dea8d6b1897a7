#pragma once
// Answers modal boxes and dialogs while a handler runs its own event loop: started before the
// click, it polls for the active modal widget, records its caption and text, and presses its
// button (or runs a given action on it). A box nobody expected is recorded too, so a test can
// fail on it.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::WindowModality modality = Qt::NonModal;
    bool hasParent = false;
};

class ModalWatcher {
public:
    // Called with each modal widget seen; returns true when it closed the widget itself.
    using Handler = std::function<bool(QWidget*)>;

    ModalWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    ~ModalWatcher() { timer_.stop(); }

    void onNext(Handler h) { handlers_.push_back(std::move(h)); }
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    void poll() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (!handlers_.empty()) {
            Handler h = handlers_.front();
            handlers_.erase(handlers_.begin());
            if (h(w)) return;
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
            seen_.push_back({w->windowTitle(), QString(), QMessageBox::NoIcon, 0,
                             w->windowModality(), w->parentWidget() != nullptr});
            w->close();
        }
    }

    QTimer timer_;
    std::vector<Handler> handlers_;
    std::vector<SeenBox> seen_;
};
