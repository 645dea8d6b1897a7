#pragma once
// Files dropped from a file manager onto the main window: a picture (*.bmp, *.png) anywhere on
// the window is opened as Open opens a chosen file; any other file dropped onto the text field
// is loaded as "Tekst z pliku..." loads a chosen one (a file that is no text is refused). Other
// drops are left to the widgets.

#include <QObject>
#include <QString>

#include <functional>

class QAbstractScrollArea;
class QMimeData;
class QWidget;

class FileDrops : public QObject {
public:
    using Command = std::function<void(const QString& fileName)>;

    // Takes drops on window (and every child that takes none itself) and on textField. The
    // commands run from the event loop after the drop has been accepted, as a click's handler
    // does, so the file manager is not kept waiting while a command shows a message.
    FileDrops(QWidget* window, QAbstractScrollArea* textField, Command openPicture,
              Command loadText);

    enum class Kind { None, Picture, Text };
    // What a drop carries for the text field (onText) or the rest of the window: one local file
    // that is not a folder; a picture when its name ends in .bmp or .png (any case).
    static Kind kindOf(const QMimeData* data, bool onText, QString* fileName = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* textArea_;
    Command openPicture_;
    Command loadText_;
};
