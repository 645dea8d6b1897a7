#include "Unit2.h"

#include "SecondaryParts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace secondary;

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setUpWindow(this, QStringLiteral("Szczegółowe informacje"), Border::Dialog, 290, 216);
    centreOnScreen(this);

    Logo = logoPanel(this, {0, 0, 289, 49});
    Bevel1 = sunkenBox(this, {0, 56, 289, 137});
    Label1 = label(this, 40, 64, QStringLiteral("Mirovant - BMP 24-bit encoder"),
                   makeFont("Verdana", 11, true));
    Label5 = label(this, 8, 88, QString());
    Label9 =
        label(this, 8, 104, QStringLiteral("Wykonany został na potrzeby drugiej edycji konkursu"));
    Label6 = label(this, 48, 120, QStringLiteral("Brenmoria - Vantorell"));
    Label2 = label(this, 8, 152, QStringLiteral("Kontakt z autorem programu:"));
    Label7 = label(this, 200, 152, QStringLiteral("Zespół Mirovant"));
    Label3 = addressLabel(this, 8, 168, QStringLiteral("mirovant.example.org"));
    Label8 = addressLabel(this, 192, 168, QStringLiteral("team@example.org"));
    Wyjscie = button(this, {184, 198, 105, 17}, QStringLiteral("&Powrót"));
    connect(Wyjscie, &QPushButton::clicked, this, &TForm2::WyjscieClick);
    Wyjscie->setFocus();
}

void TForm2::WyjscieClick() {
    close();
}

void showInformationWindow() {
    if (Form2) showWithoutBlocking(Form2);
}
