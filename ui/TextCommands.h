#pragma once
// The main window's text commands, kept apart from the window: the window's handlers call
// these with the controls and the working state they need.

#include <QString>

#include <functional>

class QLabel;
class QWidget;
class TMemo;

// Called as TextCommands::DaneChange(...) from the window's handlers of the same names.
namespace TextCommands {

// Asks for the name of a text file; an empty name means the user cancelled.
using AskFileName = std::function<QString()>;

// `OpenDialog1`: the open dialog for text files ("Otwórz plik tekstowy", *.txt or *.doc). A name
// of a file that does not exist is accepted too: loading it then fails.
QString runOpenDialog1(QWidget* parent);

// Text changed: the count label shows the field's length and the field's limit becomes
// maxChars - storedCount.
void DaneChange(TMemo& dane, QLabel& wprowadzone, int maxChars, int storedCount);

// Load text from file: asks for a file; if one is chosen, empties the field and loads the file
// into it (one change notification when the file is not empty). A text longer than maxChars
// gives the too-small warning and an empty field; a UTF-8 file with a character the code page
// has not gives a warning naming it and an empty field. Throws mirovant::FileError when the file
// cannot be opened or read ("Cannot open file %s", "Stream read error") or is too large for the
// field ("Text exceeds memo capacity"); the field is then empty.
void WczytajzpClick(TMemo& dane, int maxChars, const AskFileName& askFileName);

// Clear: empties the field without a change notification, sets storedCount to 0 and the count
// label to match.
void WyczyscptClick(TMemo& dane, QLabel& wprowadzone, int& storedCount);

// The program's warning: application-modal, caption "Ostrzeżenie", one OK button, no icon.
void showTextWarning(QWidget* parent, const QString& text);

} // namespace TextCommands
