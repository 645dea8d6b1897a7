/*
 * Creates the four windows, shows Form1 and runs the event loop; an exception escaping any of this
 * is shown, and the windows are then deleted in reverse order of creation.
 */
#include "Application.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    try {
        setApplicationTitle(QStringLiteral("Brenmoria - Vantorell #2"));
        Form1 = new TForm1;
        Form4 = new TForm4;
        Form3 = new TForm3;
        Form2 = new TForm2;
        // Closing the main window ends the program even while a secondary window shows.
        for (QWidget* w : {static_cast<QWidget*>(Form4), static_cast<QWidget*>(Form3),
                           static_cast<QWidget*>(Form2)})
            w->setAttribute(Qt::WA_QuitOnClose, false);
        Form1->show();
        app.exec();
    } catch (...) {
        showCurrentException();
    }
    delete Form2;
    delete Form3;
    delete Form4;
    delete Form1;
    return 0;
}
