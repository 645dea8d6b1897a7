#include "Unit3.h"

#include "SecondaryParts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace secondary;

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QWidget(parent) {
    setUpWindow(this, QStringLiteral("Ostrzeżenie"), Border::ToolWithClose, 298, 215);
    move(245, 208);

    Logo = logoPanel(this, {0, 0, 297, 49});
    Bevel1 = sunkenBox(this, {0, 48, 297, 137});
    Label2 = label(this, 40, 56, QStringLiteral("Mirovant - BMP 24-bit encoder"),
                   makeFont("Verdana", 11, true));
    // One paragraph broken over fixed lines.
    Label5 =
        label(this, 16, 80, QStringLiteral("Program wykonany został na potrzeby konkursu. Nie"));
    Label9 =
        label(this, 16, 96, QStringLiteral("posiada możliwości ustawienia klucza dla kodowanej"));
    Label3 = label(this, 16, 112,
                   QStringLiteral("informacji. Jest to spowodowane tym, iż przygotowana"));
    Label4 = label(this, 8, 128,
                   QStringLiteral("do konkursu bitmapa posiada taki klucz. Po zakończeniu "));
    Label6 = label(this, 16, 144, QStringLiteral("Vantorell #2 oprogramowanie zostanie"));
    Label7 = label(this, 14, 160, QString());
    Label8 = label(this, 30, 160, QStringLiteral("Państwu udostępnione z pełnymi możliwosciami."));
    Label1 = label(this, 8, 190, QStringLiteral("Mirovant - BMP 24-bit encoder"));
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    Bevel2 = new QFrame(this);
    Bevel2->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel2->setGeometry(8, 208, 161, 2);
    Wyjscie = button(this, {184, 193, 113, 17}, QStringLiteral("&Powrót"));
    connect(Wyjscie, &QPushButton::clicked, this, &TForm3::WyjscieClick);
    Wyjscie->setFocus();
}

void TForm3::WyjscieClick() {
    close();
}
