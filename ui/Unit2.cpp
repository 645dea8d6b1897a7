/*
 * Builds the centred information window: fixed-position labels for the program name, its purpose
 * and its contacts, and one button that closes it. showInformationWindow shows the single Form2
 * without blocking, and does nothing while Form2 is null.
 */
#include "Unit2.h"

#include "Application.h"
#include "Bridge.h"
#include "Controls.h"
#include "Texts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <utility>

using namespace controls;
namespace texts = mirovant::texts;

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    setUpCentredWindow(this, "Form2", texts::kInformationTitle, Border::Dialog, {290, 216});

    const QFont title = windowsFont(QStringLiteral("Verdana"), 11, true);
    Logo = logoPanel(this, {0, 0, 289, 49});
    Bevel1 = bevel(this, {0, 56, 289, 137});
    Label1 = label(this, "Label1", {40, 64}, bridge::toQString(texts::kProgramName), title);
    // Left empty here; nothing in this file gives it text.
    Label5 = label(this, "Label5", {8, 88}, QString());
    Label9 = label(this, "Label9", {8, 104}, bridge::toQString(texts::kMadeFor));
    Label6 = label(this, "Label6", {48, 120}, bridge::toQString(texts::kContest));
    Label2 = label(this, "Label2", {8, 152}, bridge::toQString(texts::kContact));
    Label7 = label(this, "Label7", {200, 152}, bridge::toQString(texts::kAuthor));
    Label3 = addressLabel(this, "Label3", {8, 168}, QString());
    Label8 = addressLabel(this, "Label8", {192, 168}, QString());
    showAddresses(bridge::toQString(texts::kAddress), bridge::toQString(texts::kMail));
    Wyjscie = button(this, "Wyjscie", {184, 198, 105, 17}, bridge::toQString(texts::kBack));
    connect(Wyjscie, &QPushButton::clicked, this, &TForm2::WyjscieClick);
    Wyjscie->setFocus();
}

void TForm2::showAddresses(const QString& homePage, const QString& contact) {
    // Each address label gets its text, is resized to fit it and is hidden when the text is empty.
    // For example, an empty contact hides only Label8.
    for (const auto& [address, text] : {std::pair{Label3, homePage}, std::pair{Label8, contact}}) {
        address->setText(text);
        address->adjustSize();
        address->setVisible(!text.isEmpty());
    }
}

void TForm2::WyjscieClick() {
    // Closing runs inside the error boundary, like the main window's handlers.
    guarded([this] { close(); });
}

void showInformationWindow() {
    if (Form2) showWithoutBlocking(Form2);
}
