/*
 * Builds the password window: two masked fields, a confirm button, a cancel button and five
 * exclusive method choices. Confirm reads nothing and only shows the notice window Form3.
 * closeEvent refuses every close except one started by Cancel or one made while the program ends.
 * showPasswordDialog empties both fields before each showing of the single Form4.
 */
#include "Unit4.h"

#include "Application.h"
#include "Bridge.h"
#include "Controls.h"
#include "Texts.h"
#include "Unit3.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace controls;
namespace texts = mirovant::texts;

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QWidget(parent) {
    setUpCentredWindow(this, "Form4", texts::kPasswordTitle, Border::ToolNoButtons, {295, 153});

    Label1 = label(this, "Label1", {8, 8}, bridge::toQString(texts::kEnterPassword));
    MaskEdit1 = passwordField(this, "MaskEdit1", {8, 24, 121, 21});
    Label2 = label(this, "Label2", {8, 56}, bridge::toQString(texts::kEnterAgain));
    MaskEdit2 = passwordField(this, "MaskEdit2", {8, 72, 121, 21});
    Button1 =
        button(this, "Button1", {8, 104, 121, 17}, bridge::toQString(texts::kConfirmPassword));
    Button2 = button(this, "Button2", {8, 128, 121, 17}, bridge::toQString(texts::kCancel));
    GroupBox1 =
        groupBox(this, "GroupBox1", {136, 8, 153, 137}, bridge::toQString(texts::kChooseMethod));
    RadioButton1 = radioButton(GroupBox1, "RadioButton1", {16, 16, 113, 17},
                               bridge::toQString(texts::kMethods[0]));
    RadioButton2 = radioButton(GroupBox1, "RadioButton2", {16, 40, 113, 17},
                               bridge::toQString(texts::kMethods[1]));
    RadioButton3 = radioButton(GroupBox1, "RadioButton3", {16, 64, 113, 17},
                               bridge::toQString(texts::kMethods[2]));
    RadioButton4 = radioButton(GroupBox1, "RadioButton4", {16, 88, 129, 17},
                               bridge::toQString(texts::kMethods[3]));
    RadioButton5 = radioButton(GroupBox1, "RadioButton5", {16, 112, 129, 17},
                               bridge::toQString(texts::kMethods[4]));
    // The button group makes the five choices exclusive as one set.
    Methods = new QButtonGroup(this);
    Methods->setExclusive(true);
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5})
        Methods->addButton(b);

    // Tab moves from the buttons through the choices to the two fields.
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
    guarded([] {
        if (Form3) showWithoutBlocking(Form3);
    });
}

void TForm4::Button2Click() {
    guarded([this] {
        // The flag lets closeEvent accept this one close. It is reset right away, so later close
        // attempts are refused again.
        cancelling_ = true;
        close();
        cancelling_ = false;
    });
}

void TForm4::closeEvent(QCloseEvent* event) {
    // Accepted only while Cancel is closing the window or the program is ending. Any other close
    // request, such as a keyboard shortcut, leaves the window open.
    event->setAccepted(cancelling_ || programEnding());
}

void showPasswordDialog() {
    // Nothing happens while Form4 is null.
    if (!Form4) return;
    // Both fields are cleared on each call, so a new showing starts with empty fields.
    Form4->MaskEdit1->clear();
    Form4->MaskEdit2->clear();
    showWithoutBlocking(Form4);
}
