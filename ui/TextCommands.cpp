/*
 * Text-field commands as free functions: each takes the memo, the count label and the limits from
 * its caller and works only on what it is handed. DaneChange and WyczyscptClick write the count
 * label with the same prefix. WczytajzpClick gets its file name through a callback, which
 * runOpenDialog1 can answer, and throws file errors for failures that stop the command, while
 * encoding problems and a too-long text end in a warning box.
 */
#include "TextCommands.h"

#include "FileError.h"
#include "Memo.h"
#include "TextFile.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

namespace {

const QString kCountPrefix = QStringLiteral("Liczba wprowadzonych znaków: ");

} // namespace

namespace TextCommands {

void showTextWarning(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ostrzeżenie"), text, QMessageBox::Ok,
                    parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

QString runOpenDialog1(QWidget* parent) {
    // Function-local static: it starts empty, lasts for the process and changes only when a name
    // is accepted, so the next dialog opens in the folder the last one ended in.
    static QString lastDirectory;
    QFileDialog dialog(parent, QStringLiteral("Otwórz plik tekstowy"), lastDirectory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        {QStringLiteral("Plik tekstowy (*.txt)"), QStringLiteral("Dokument tekstowy (*.doc)")});
    // A rejected dialog and an accepted one with no selection both give the empty name, which
    // callers treat as a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    lastDirectory = dialog.directory().absolutePath();
    return dialog.selectedFiles().first();
}

void DaneChange(TMemo& dane, QLabel& wprowadzone, int maxChars, int storedCount) {
    wprowadzone.setText(kCountPrefix + QString::number(dane.length()));
    // For example, maxChars 500 and storedCount 120 give a limit of 380 characters.
    dane.setMaxLength(maxChars - storedCount);
}

void WczytajzpClick(TMemo& dane, int maxChars, const AskFileName& askFileName) {
    const QString name = askFileName();
    if (name.isEmpty()) return;
    // Emptied before reading, so every thrown or warned outcome below leaves the field empty.
    dane.clearSilently();

    // encodeName gives the name in the file system's 8-bit encoding, which the path is built from.
    const auto loaded =
        mirovant::loadTextForMemo(std::filesystem::path(QFile::encodeName(name).toStdString()));
    using mirovant::TextLoad;
    switch (loaded.status) {
    case TextLoad::CannotOpen:
        throw mirovant::makeFileError(mirovant::FileErrc::CannotOpen, name.toStdString());
    case TextLoad::ReadFailed:
        throw mirovant::makeFileError(mirovant::FileErrc::ReadPastEnd);
    case TextLoad::TooLarge:
        throw mirovant::makeFileError(mirovant::FileErrc::TextTooLarge);
    case TextLoad::Unencodable:
    case TextLoad::BadUtf8:
        showTextWarning(dane.window(), QString::fromStdString(mirovant::textLoadWarning(loaded)));
        return;
    case TextLoad::Loaded:
        dane.loadBytes(loaded.text);
        break;
    case TextLoad::EmptyFile:
        break;
    }
    // An empty file also reaches this check, and its length of 0 always passes. For example,
    // maxChars 100 and a 150-character text give the warning and an empty field.
    if (dane.length() > maxChars) {
        showTextWarning(dane.window(),
                        QStringLiteral("Ta bitmapa jest za mała do zakodowania tej informacji!"));
        dane.clearSilently();
    }
}

void WyczyscptClick(TMemo& dane, QLabel& wprowadzone, int& storedCount) {
    dane.clearSilently();
    storedCount = dane.length();
    wprowadzone.setText(kCountPrefix + QString::number(storedCount));
}

} // namespace TextCommands
