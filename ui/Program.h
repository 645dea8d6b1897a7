#pragma once
// Start-up and shutdown of the desktop program.

#include <QString>
#include <QStringList>

class TForm1;

// Sets the application title and creates the four windows in their order (Form1, Form4, Form3,
// Form2), Form1 first so that it is the main window; shows Form1 alone. Needs the application
// object. Closing Form1 then ends the message loop, whichever other window shows.
void createWindows();

// Deletes the four windows and sets their references back to nothing.
void destroyWindows();

// The picture named on the command line, as a file manager's "Open with" names it: the first
// argument that is not an option (options start with '-' until "--"), a file: address taken as
// its file, made absolute as the file dialog gives names. Empty when there is none.
QString pictureFromArguments(const QStringList& arguments);

// Opens the picture named in the arguments, if any, in the main window once the message loop
// runs: the same steps, checks and messages as Open with that file chosen.
void openFromCommandLine(TForm1& form, const QStringList& arguments);

// The whole program: application object, windows, message loop, and the picture named on the
// command line opened as Open opens a chosen file. An error escaping start-up or the loop is
// shown in the error box. Returns 0.
int runProgram(int argc, char** argv);
