#include "Boxes.h"

#include "Application.h"
#include "Bridge.h"
#include "Placement.h"
#include "Texts.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// A box centred on the desktop, as the program's windows are. It fits itself to its text only as
// it shows, so it is centred again then.
class DesktopBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        centreFrame(this);
    }
};

void runBox(QMessageBox& box) {
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void runBox(QMessageBox::Icon icon, const QString& caption, const QString& text, QWidget* parent) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    runBox(box);
}

} // namespace

void showWarning(QWidget* parent, const QString& text) {
    runBox(QMessageBox::NoIcon, bridge::toQString(mirovant::texts::kWarning), text, parent);
}

void showMessage(const QString& text) {
    DesktopBox box(QMessageBox::NoIcon, applicationTitle(), text, QMessageBox::Ok);
    // Placed before its window is made, as the program's windows are, so that the window manager
    // takes the point for the frame's, not the inside's.
    centreFrame(&box);
    runBox(box);
}

void showErrorBox(const QString& message) {
    runBox(QMessageBox::Critical, applicationTitle(), withFullStop(message),
           QApplication::activeWindow());
}

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}
