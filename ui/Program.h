#pragma once
// Start-up and shutdown of the desktop program.

// Sets the application title and creates the four windows in their order (Form1, Form4, Form3,
// Form2), Form1 first so that it is the main window; shows Form1 alone. Needs the application
// object. Closing Form1 then ends the message loop, whichever other window shows.
void createWindows();

// Deletes the four windows and sets their references back to nothing.
void destroyWindows();

// The whole program: application object, windows, message loop. An error escaping start-up or
// the loop is shown in the error box. Returns 0.
int runProgram(int argc, char** argv);
