#include "Boxes.h"

#include "Application.h"
#include "Bridge.h"
#include "Placement.h"
#include "Texts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// A box centred on the desktop, as the program's windows are. It fits itself to its text only as
// it shows, so it is centred then.
class DesktopBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        centreFrame(this);
    }
};

template <class Box = QMessageBox>
void runBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent) {
    Box box(icon, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void showWarning(QWidget* parent, const QString& text) {
    runBox(QMessageBox::NoIcon, bridge::toQString(mirovant::texts::kWarning), text, parent);
}

void showMessage(const QString& text) {
    runBox<DesktopBox>(QMessageBox::NoIcon, applicationTitle(), text, nullptr);
}

void showErrorBox(const QString& message) {
    runBox(QMessageBox::Critical, applicationTitle(), withFullStop(message),
           QApplication::activeWindow());
}

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}
