/*
 * Builds the notice window at a fixed screen position. It holds a logo panel, the program name in
 * bold, the notice text spread over six fixed lines and a button that closes the window. Form3 is
 * shown from the password window's confirm button in Unit4.
 */
#include "Unit3.h"

#include "Application.h"
#include "Bridge.h"
#include "Controls.h"
#include "Texts.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace controls;

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QWidget(parent) {
    namespace texts = mirovant::texts;
    using texts::kNoKeyLines;
    using texts::kProgramName;
    setUpWindow(this, "Form3", texts::kWarning, Border::ToolWithClose, {298, 215});
    // Moved to a fixed position instead of being centred, unlike the information and password
    // windows.
    move(245, 208);

    Logo = logoPanel(this, {0, 0, 297, 49});
    Bevel1 = bevel(this, {0, 48, 297, 137});
    Label2 = label(this, "Label2", {40, 56}, bridge::toQString(kProgramName),
                   windowsFont(QStringLiteral("Verdana"), 11, true));
    // One paragraph broken over fixed lines.
    Label5 = label(this, "Label5", {16, 80}, bridge::toQString(kNoKeyLines[0]));
    Label9 = label(this, "Label9", {16, 96}, bridge::toQString(kNoKeyLines[1]));
    Label3 = label(this, "Label3", {16, 112}, bridge::toQString(kNoKeyLines[2]));
    Label4 = label(this, "Label4", {8, 128}, bridge::toQString(kNoKeyLines[3]));
    Label6 = label(this, "Label6", {16, 144}, bridge::toQString(kNoKeyLines[4]));
    // An empty label on the same row as the last notice line, to its left.
    Label7 = label(this, "Label7", {14, 160}, QString());
    Label8 = label(this, "Label8", {30, 160}, bridge::toQString(kNoKeyLines[5]));
    Label1 = label(this, "Label1", {8, 190}, bridge::toQString(kProgramName));
    // Label1's text colour is set to black in its own palette.
    QPalette black = Label1->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(black);
    Bevel2 = bevel(this, {8, 208, 161, 2}, QFrame::HLine);
    Wyjscie = button(this, "Wyjscie", {184, 193, 113, 17}, bridge::toQString(texts::kBack));
    connect(Wyjscie, &QPushButton::clicked, this, &TForm3::WyjscieClick);
    Wyjscie->setFocus();
}

void TForm3::WyjscieClick() {
    // Closing runs inside the error boundary.
    guarded([this] { close(); });
}
