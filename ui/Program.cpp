/*
 * Creates the four windows with Form1 shown, runs the event loop, and deletes the windows in
 * reverse order of creation. An exception from creation or the loop is shown, then the windows are
 * deleted all the same.
 */
#include "Program.h"

#include "Application.h"
#include "Bridge.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

void createWindows() {
    setApplicationTitle(bridge::toQString(mirovant::texts::kProgramTitle));
    Form1 = new TForm1;
    Form4 = new TForm4;
    Form3 = new TForm3;
    Form2 = new TForm2;
    Form1->show();
}

void destroyWindows() {
    delete Form2;
    Form2 = nullptr;
    delete Form3;
    Form3 = nullptr;
    delete Form4;
    Form4 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

int runProgram(int argc, char** argv) {
    TApplication app(argc, argv);
    try {
        createWindows();
        TApplication::exec();
    } catch (...) {
        showCurrentException();
    }
    destroyWindows();
    return 0;
}
