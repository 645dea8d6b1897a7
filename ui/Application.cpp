#include "Application.h"

#include "FileError.h"

#include <QMessageBox>

namespace {
QString& titleStorage() {
    static QString title;
    return title;
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
    }
    return false;
}

QString applicationTitle() {
    return titleStorage();
}
void setApplicationTitle(const QString& title) {
    titleStorage() = title;
}

QString withFullStop(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + u'.';
    return message;
}

void showErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, applicationTitle(), withFullStop(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void showCurrentException() {
    // File names inside the platform messages come as the file system spells them.
    try {
        throw;
    } catch (const mirovant::FileError& e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    } catch (const AppError& e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QString());
    }
}
