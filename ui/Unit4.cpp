#include "Unit4.h"

#include "SecondaryParts.h"
#include "Unit3.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <limits>

using namespace secondary;

TForm4* Form4 = nullptr;

namespace {

QLineEdit* passwordField(QWidget* parent, const QRect& r) {
    auto* e = new QLineEdit(parent);
    e->setGeometry(r);
    e->setFont(makeFont("MS Sans Serif", 11));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(std::numeric_limits<int>::max()); // no limit of the dialog's own
    // Every character shows as "*", at once.
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; "
                                    "lineedit-password-mask-delay: 0; "
                                    "background-color: white; color: black; }"));
    return e;
}

QRadioButton* radio(QWidget* parent, const QRect& r, const QString& text) {
    auto* b = new QRadioButton(text, parent);
    b->setGeometry(r);
    // Only the chosen method is a tab stop; while none is chosen Tab passes the group by.
    b->setFocusPolicy(Qt::ClickFocus);
    QObject::connect(b, &QRadioButton::toggled, b,
                     [b](bool on) { b->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); });
    return b;
}

} // namespace

TForm4::TForm4(QWidget* parent) : QWidget(parent) {
    setUpWindow(this, QStringLiteral("Hasło dla kodowanej informacji"), Border::ToolNoButtons, 295,
                153);
    centreOnScreen(this);

    Label1 = label(this, 8, 8, QStringLiteral("Wprowadź hasło:"));
    MaskEdit1 = passwordField(this, {8, 24, 121, 21});
    Label2 = label(this, 8, 56, QStringLiteral("Wprowadź ponownie:"));
    MaskEdit2 = passwordField(this, {8, 72, 121, 21});
    Button1 = button(this, {8, 104, 121, 17}, QStringLiteral("&Zatwierdź hasło"));
    Button2 = button(this, {8, 128, 121, 17}, QStringLiteral("&Anuluj"));
    GroupBox1 = new QGroupBox(QStringLiteral("Wybierz metodę kodowania:"), this);
    GroupBox1->setGeometry(136, 8, 153, 137);
    RadioButton1 = radio(GroupBox1, {16, 16, 113, 17}, QStringLiteral("RSA (512 bit)"));
    RadioButton2 = radio(GroupBox1, {16, 40, 113, 17}, QStringLiteral("DSA (512 bit)"));
    RadioButton3 = radio(GroupBox1, {16, 64, 113, 17}, QStringLiteral("Way3 (256 bit)"));
    RadioButton4 = radio(GroupBox1, {16, 88, 129, 17}, QStringLiteral("GOST (256 bit)"));
    RadioButton5 = radio(GroupBox1, {16, 112, 129, 17}, QStringLiteral("IDEA / DES3 / BFA7"));
    Methods = new QButtonGroup(this);
    Methods->setExclusive(true);
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5})
        Methods->addButton(b);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, RadioButton3);
    setTabOrder(RadioButton3, RadioButton5);
    setTabOrder(RadioButton5, RadioButton4);
    setTabOrder(RadioButton4, MaskEdit1);
    setTabOrder(MaskEdit1, MaskEdit2);

    connect(Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm4::Button2Click);
    Button1->setFocus();
}

void TForm4::Button1Click() {
    // The fields and the chosen method are not read: there is no key to set.
    if (Form3) showWithoutBlocking(Form3);
}

void TForm4::Button2Click() {
    close();
}

void showPasswordDialog() {
    if (!Form4) return;
    Form4->MaskEdit1->clear();
    Form4->MaskEdit2->clear();
    showWithoutBlocking(Form4);
}
