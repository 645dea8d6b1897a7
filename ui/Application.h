#pragma once
// The application object with its title, and the boundary that keeps an error inside the
// handler it came from.

#include <QApplication>
#include <QString>

#include <utility>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // The caption of the error box and of the simple message dialog. Kept apart from Qt's
    // display name, which Qt would append to every window's title.
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }

    // The last resort: every handler runs inside guarded(), so nothing should arrive here; an
    // exception that still leaves an event handler is shown in the error box all the same.
    bool notify(QObject* receiver, QEvent* event) override;

    // Whether the program is ending: its windows are being closed because the main window has.
    bool ending() const { return ending_; }

protected:
    bool event(QEvent* event) override;

private:
    QString title_;
    bool ending_ = false;
};

// The title of the running TApplication; empty without one.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// Whether the running TApplication is ending (see TApplication::ending); false without one.
bool programEnding();

// Shows the exception in flight in the error box: a mirovant::FileError with its message,
// std::bad_alloc as the system's refusal of memory (FileErrc::OutOfMemory), any other exception
// with an empty one. Call only from a catch block.
void showCurrentException() noexcept;

// Runs the body of an event handler; whatever it throws ends the handler there and is shown in
// the error box, so no exception ever leaves a slot. Before the box shows, repair() brings the
// window in line with what the command left behind.
template <class Body, class Repair> void guarded(Body&& body, Repair&& repair) noexcept {
    try {
        body();
    } catch (...) {
        try {
            repair();
        } catch (...) {}
        showCurrentException();
    }
}

template <class Body> void guarded(Body&& body) noexcept {
    guarded(std::forward<Body>(body), [] {});
}
