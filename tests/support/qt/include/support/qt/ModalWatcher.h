#pragma once
// Answers modal boxes and dialogs while a handler runs its own event loop: started before the
// click, it polls for the active modal widget, records its caption and text, and presses its
// button (or runs a given action on it). A box nobody expected is recorded too, so a test can
// fail on it.

#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <vector>

namespace mirovant::test {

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
    // Called with each modal widget seen; returns true when it answered the widget itself.
    using Handler = std::function<bool(QWidget*)>;

    ModalWatcher();
    ~ModalWatcher();
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

    void onNext(Handler handler) { handlers_.push_back(std::move(handler)); }
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    void poll();

    QTimer timer_;
    bool answering_ = false; // a handler runs (and may wait for its dialog)
    std::vector<Handler> handlers_;
    std::vector<SeenBox> seen_;
};

} // namespace mirovant::test
