#pragma once
// The file dialogs of the main window behind one interface, so that tests can answer them.

#include <QString>

#include <optional>

class QWidget;

// Each call runs one dialog modally and gives the chosen name as the user gave it, or nothing
// when the user cancels.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual std::optional<QString> openPicture(QWidget* parent) = 0; // OpenPictureDialog1
    virtual std::optional<QString> openText(QWidget* parent) = 0;    // OpenDialog1
    virtual std::optional<QString> savePicture(QWidget* parent) = 0; // SaveDialog1
};

// The real dialogs: Qt's own (non-native) file dialog. The open dialogs take the name of a file
// that does not exist too, no extension is added, and the save dialog replaces a file without a
// question. The picture dialog shows the selected picture and its size beside the list; the
// text dialog opens in the folder it was last confirmed in.
class QtFileDialogs final : public FileDialogs {
public:
    std::optional<QString> openPicture(QWidget* parent) override;
    std::optional<QString> openText(QWidget* parent) override;
    std::optional<QString> savePicture(QWidget* parent) override;

private:
    QString textFolder_;
};
