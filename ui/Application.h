#pragma once
// The application object: its title, and the error box that shows an error escaping a command.

#include <QApplication>

#include <stdexcept>
#include <string>

// An error of the program's own that a command raises and the error box shows as it stands.
// mirovant::FileError is shown the same way; any other exception with an empty message.
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& message) : std::runtime_error(message) {}
};

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Every event goes through here: an exception that a handler lets out is shown in the error
    // box and the program goes on with the next event.
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application title: the caption of the error box and of the simple message dialog.
// Kept apart from Qt's display name, which Qt would append to every window's title.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// The message with a full stop appended when it is not empty and its last character comes
// after the full stop in the code table (after a letter, digit, colon or question mark).
QString withFullStop(const QString& message);

// The error box: caption the application title, error icon, OK.
void showErrorBox(const QString& message);

// Shows the exception in flight in the error box; call only from a catch block.
void showCurrentException();
