#include "Program.h"

#include "Application.h"
#include "Bridge.h"
#include "QtTexts.h"
#include "Texts.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QDir>
#include <QTimer>
#include <QUrl>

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

QString pictureFromArguments(const QStringList& arguments) {
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (options && a == QStringLiteral("--")) {
            options = false;
            continue;
        }
        if (a.isEmpty() || (options && a.startsWith(u'-'))) continue;
        const QString name = a.startsWith(QStringLiteral("file:")) ? QUrl(a).toLocalFile() : a;
        if (name.isEmpty()) continue;
        return QDir::current().absoluteFilePath(name);
    }
    return {};
}

void openFromCommandLine(TForm1& form, const QStringList& arguments) {
    const QString picture = pictureFromArguments(arguments);
    if (picture.isEmpty()) return;
    // From the message loop, over the shown window, as a click on Open runs.
    QTimer::singleShot(0, &form, [&form, picture] { form.openPictureFile(picture); });
}

int runProgram(int argc, char** argv) {
    TApplication app(argc, argv);
    const PolishQtTexts qtTexts;
    try {
        createWindows();
        openFromCommandLine(*Form1, QCoreApplication::arguments());
        TApplication::exec();
    } catch (...) {
        showCurrentException();
    }
    destroyWindows();
    return 0;
}
