#include "Application.h"

#include "Boxes.h"
#include "FileError.h"

#include <new>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
    }
    return false;
}

bool TApplication::event(QEvent* event) {
    if (event->type() != QEvent::Quit) return QApplication::event(event);
    // Qt closes every window before it quits, and would not quit if one refused.
    ending_ = true;
    const bool handled = QApplication::event(event);
    ending_ = false;
    return handled;
}

QString applicationTitle() {
    const auto* app = qobject_cast<const TApplication*>(QCoreApplication::instance());
    return app ? app->title() : QString();
}

void setApplicationTitle(const QString& title) {
    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) app->setTitle(title);
}

bool programEnding() {
    const auto* app = qobject_cast<const TApplication*>(QCoreApplication::instance());
    return app && app->ending();
}

void showCurrentException() noexcept {
    try {
        try {
            throw;
        } catch (const mirovant::FileError& e) {
            // File names inside the platform messages come as the file system spells them.
            showErrorBox(QString::fromLocal8Bit(e.what()));
        } catch (const std::bad_alloc&) {
            // The one place the window words a refusal of memory, wherever it came from.
            showErrorBox(QString::fromLatin1(
                mirovant::makeFileError(mirovant::FileErrc::OutOfMemory).what()));
        } catch (...) {
            showErrorBox(QString());
        }
    } catch (...) {
        // Not even the box could be shown (no memory left): the program goes on without it.
    }
}
