/*
 * Checks the three secondary windows (information, warning and password dialog) as separate
 * top-level windows: their flags, sizes, places, every caption, the address labels, the password
 * dialog's fields and method group, its tab order, and how the windows show, hide and close beside
 * a main window. The fixture owns one instance of each window and points Form2..Form4 at them for
 * the length of a test, so functions such as showPasswordDialog and showInformationWindow act on
 * these instances. Tests that show the password dialog end by pressing Anuluj or by checking that
 * it is hidden.
 */
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "support/qt/Typing.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace mirovant::test;

namespace {

// The three windows as start-up makes them: one each, reachable through Form2..Form4.
class SecondaryWindows : public ::testing::Test {
protected:
    // Form2..Form4 are pointed at the fixture's windows before any test body runs, so that
    // showPasswordDialog and showInformationWindow reach these instances.
    void SetUp() override {
        Form4 = form4.get();
        Form3 = form3.get();
        Form2 = form2.get();
    }
    // TearDown runs before the unique_ptr members are destroyed, so the pointers are cleared while
    // the windows still exist and none is left dangling for the next test.
    void TearDown() override { Form2 = nullptr, Form3 = nullptr, Form4 = nullptr; }

    // Each window is built when the fixture is constructed, in this order, and is destroyed with
    // the fixture after TearDown.
    std::unique_ptr<TForm4> form4 = std::make_unique<TForm4>();
    std::unique_ptr<TForm3> form3 = std::make_unique<TForm3>();
    std::unique_ptr<TForm2> form2 = std::make_unique<TForm2>();
};

// Checks the window is parentless and non-modal, has a title bar but no minimise or maximise
// button, and has a close box only when closeBox is true. Closing it must neither quit the
// application nor delete the window, so a closed window can be shown again.
void expectCaptionOnly(QWidget* w, Qt::WindowType type, bool closeBox) {
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_EQ(w->windowType(), type) << w->windowTitle().toStdString();
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_EQ(bool(f & Qt::WindowCloseButtonHint), closeBox) << w->windowTitle().toStdString();
    EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->parentWidget(), nullptr);
    EXPECT_FALSE(w->testAttribute(Qt::WA_QuitOnClose));
    EXPECT_FALSE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
}

// Sends Tab to whatever widget has focus across the application and reports where focus lands
// inside the given window. The window must be active, or the key goes to the wrong widget.
QWidget* focusAfterTab(QWidget* window) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    return window->focusWidget();
}

} // namespace

// form2 is a Dialog with a close box, form4 is a Tool window with none, and form3 is a Tool window
// with one. form2 is fixed in size because its minimum equals its maximum. form3 sits at a fixed
// point, while form2 and form4 are centred on the primary screen to within 2 pixels of Manhattan
// distance.
TEST_F(SecondaryWindows, CaptionsBordersSizesAndPlaces) {
    EXPECT_EQ(form2->windowTitle(), QStringLiteral("Szczegółowe informacje"));
    EXPECT_EQ(form4->windowTitle(), QStringLiteral("Hasło dla kodowanej informacji"));
    EXPECT_EQ(form3->windowTitle(), QStringLiteral("Ostrzeżenie"));
    expectCaptionOnly(form2.get(), Qt::Dialog, true);
    expectCaptionOnly(form4.get(), Qt::Tool, false);
    expectCaptionOnly(form3.get(), Qt::Tool, true);

    EXPECT_EQ(form2->size(), QSize(290, 216));
    EXPECT_EQ(form4->size(), QSize(295, 153));
    EXPECT_EQ(form3->size(), QSize(298, 215));
    EXPECT_EQ(form2->minimumSize(), form2->maximumSize());
    EXPECT_EQ(form3->pos(), QPoint(245, 208));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    for (QWidget* w : {static_cast<QWidget*>(form2.get()), static_cast<QWidget*>(form4.get())})
        EXPECT_LE((w->geometry().center() - centre).manhattanLength(), 2);
    // Construction alone must not show any of the three windows.
    EXPECT_FALSE(form2->isVisible() || form3->isVisible() || form4->isVisible());
}

// Every caption in the three windows must match word for word, including the two labels that are
// meant to stay empty, and each widget's right edge must fall inside its window.
TEST_F(SecondaryWindows, EveryTextAsWrittenAndInsideItsWindow) {
    struct Text {
        QWidget* widget;
        QString text;
    };
    const Text texts[] = {
        {form2->Logo, QStringLiteral("Brenmoria - Vantorell #2")},
        {form2->Label1, QStringLiteral("Mirovant - BMP 24-bit encoder")},
        {form2->Label5, QString()},
        {form2->Label9, QStringLiteral("Wykonany został na potrzeby drugiej edycji konkursu")},
        {form2->Label6, QStringLiteral("Brenmoria - Vantorell")},
        {form2->Label2, QStringLiteral("Kontakt z autorem programu:")},
        {form2->Label7, QStringLiteral("Zespół Mirovant")},
        {form2->Wyjscie, QStringLiteral("&Powrót")},
        {form3->Logo, QStringLiteral("Brenmoria - Vantorell #2")},
        {form3->Label2, QStringLiteral("Mirovant - BMP 24-bit encoder")},
        {form3->Label5, QStringLiteral("Program wykonany został na potrzeby konkursu. Nie")},
        {form3->Label9, QStringLiteral("posiada możliwości ustawienia klucza dla kodowanej")},
        {form3->Label3, QStringLiteral("informacji. Jest to spowodowane tym, iż przygotowana")},
        {form3->Label4, QStringLiteral("do konkursu bitmapa posiada taki klucz. Po zakończeniu ")},
        {form3->Label6, QStringLiteral("Vantorell #2 oprogramowanie zostanie")},
        {form3->Label7, QString()},
        {form3->Label8, QStringLiteral("Państwu udostępnione z pełnymi możliwosciami.")},
        {form3->Label1, QStringLiteral("Mirovant - BMP 24-bit encoder")},
        {form3->Wyjscie, QStringLiteral("&Powrót")},
        {form4->Label1, QStringLiteral("Wprowadź hasło:")},
        {form4->Label2, QStringLiteral("Wprowadź ponownie:")},
        {form4->Button1, QStringLiteral("&Zatwierdź hasło")},
        {form4->Button2, QStringLiteral("&Anuluj")},
        {form4->GroupBox1, QStringLiteral("Wybierz metodę kodowania:")},
        {form4->RadioButton1, QStringLiteral("RSA (512 bit)")},
        {form4->RadioButton2, QStringLiteral("DSA (512 bit)")},
        {form4->RadioButton3, QStringLiteral("Way3 (256 bit)")},
        {form4->RadioButton4, QStringLiteral("GOST (256 bit)")},
        {form4->RadioButton5, QStringLiteral("IDEA / DES3 / BFA7")},
    };
    // Labels give their text, any push or radio button gives its button text, and a group box
    // gives its title. Any other widget type leaves shown empty, which fails unless the expected
    // text is empty too.
    for (const Text& t : texts) {
        QString shown;
        if (auto* l = qobject_cast<QLabel*>(t.widget))
            shown = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(t.widget))
            shown = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(t.widget))
            shown = g->title();
        EXPECT_EQ(shown, t.text);
        // The fallback fonts are wider than the originals: nothing may run out of its window.
        const QWidget* w = t.widget->window();
        // The widget's top-right corner is mapped into window coordinates. If it passes the
        // window's width, the caption was clipped by the window edge.
        EXPECT_LE(t.widget->mapTo(w, QPoint(t.widget->width(), 0)).x(), w->width())
            << t.text.toStdString();
    }
    // The two address labels look like links, underlined and blue, but use plain text format and
    // do not open links, so an address is shown as typed and never acted on.
    for (QLabel* address : {form2->Label3, form2->Label8}) {
        EXPECT_TRUE(address->font().underline());
        EXPECT_EQ(address->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(address->textFormat(), Qt::PlainText);
        EXPECT_FALSE(address->openExternalLinks());
    }
    EXPECT_EQ(form2->Label1->font().pixelSize(), 11);
    EXPECT_TRUE(form2->Label1->font().bold());
    EXPECT_EQ(form2->Label9->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(form2->Label9->font().pixelSize(), 9);
    EXPECT_EQ(form3->Logo->alignment(), Qt::AlignCenter);
    EXPECT_EQ(form3->Logo->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(form3->Logo->frameShadow(), QFrame::Raised);
}

// showAddresses fills Label3 and Label8 from its two arguments and hides whichever label gets an
// empty string. Each of the two labels is checked on its own and then both together.
TEST_F(SecondaryWindows, AddressesAreTheOnesSetAndHiddenWhereNoneIs) {
    // Invented addresses: the build sets the real ones, and none by default.
    form2->showAddresses(QStringLiteral("https://mirovant.example.org"),
                         QStringLiteral("team@example.org"));
    EXPECT_EQ(form2->Label3->text(), QStringLiteral("https://mirovant.example.org"));
    EXPECT_EQ(form2->Label8->text(), QStringLiteral("team@example.org"));
    for (QLabel* address : {form2->Label3, form2->Label8}) {
        EXPECT_TRUE(address->isVisibleTo(form2.get()));
        // A shown address label is resized to its size hint, so an address of any length is
        // neither cut off nor padded.
        EXPECT_EQ(address->size(), address->sizeHint());
    }
    form2->showAddresses(QString(), QStringLiteral("team@example.org"));
    EXPECT_FALSE(form2->Label3->isVisibleTo(form2.get()));
    EXPECT_TRUE(form2->Label8->isVisibleTo(form2.get()));
    form2->showAddresses(QString(), QString());
    EXPECT_FALSE(form2->Label3->isVisibleTo(form2.get()) ||
                 form2->Label8->isVisibleTo(form2.get()));
}

// No encoding method is checked at first, and the group lets only one be checked at a time.
TEST_F(SecondaryWindows, PasswordDialogEmptiesItsFieldsAndKeepsTheMethod) {
    EXPECT_EQ(form4->Methods->checkedButton(), nullptr);
    EXPECT_TRUE(form4->Methods->exclusive());
    showPasswordDialog();
    ASSERT_TRUE(form4->isVisible());
    form4->MaskEdit1->setFocus();
    typeText(form4->MaskEdit1, QStringLiteral("tajne"));
    typeText(form4->MaskEdit2, QStringLiteral("hasło"));
    EXPECT_EQ(form4->MaskEdit1->text(), QStringLiteral("tajne"));
    // MaskEdit1 keeps the real text but shows one asterisk per character: five for "tajne".
    EXPECT_EQ(form4->MaskEdit1->displayText(), QStringLiteral("*****"));
    QTest::mouseClick(form4->RadioButton4, Qt::LeftButton);
    EXPECT_TRUE(form4->RadioButton4->isChecked());
    QTest::mouseClick(form4->RadioButton2, Qt::LeftButton);
    // Clicking RadioButton2 unchecks RadioButton4 because the Methods group is exclusive.
    EXPECT_FALSE(form4->RadioButton4->isChecked());

    // "Zatwierdź hasło" with differing passwords only shows the notice.
    QTest::mouseClick(form4->Button1, Qt::LeftButton);
    // The warning window opens beside the dialog, and the dialog stays open with its fields as
    // they were.
    EXPECT_TRUE(form3->isVisible());
    EXPECT_TRUE(form4->isVisible());
    EXPECT_EQ(form4->MaskEdit2->text(), QStringLiteral("hasło"));

    // Anuluj hides the dialog. Showing it again empties both password fields but keeps the chosen
    // method, RadioButton2.
    QTest::mouseClick(form4->Button2, Qt::LeftButton);
    EXPECT_FALSE(form4->isVisible());
    showPasswordDialog();
    EXPECT_TRUE(form4->isVisible());
    EXPECT_TRUE(form4->MaskEdit1->text().isEmpty());
    EXPECT_TRUE(form4->MaskEdit2->text().isEmpty());
    EXPECT_TRUE(form4->RadioButton2->isChecked());
}

// While no method is checked, Tab skips the whole radio group: Button1, Button2, MaskEdit1,
// MaskEdit2 and back to Button1. Once RadioButton5 is checked, Tab visits only that button between
// Button2 and MaskEdit1.
TEST_F(SecondaryWindows, TabPassesTheGroupUntilAMethodIsChosen) {
    showPasswordDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form4.get()));
    // Focus starts on the Zatwierdź button when the dialog is shown.
    EXPECT_EQ(QApplication::focusWidget(), form4->Button1);
    EXPECT_EQ(focusAfterTab(form4.get()), form4->Button2);
    EXPECT_EQ(focusAfterTab(form4.get()), form4->MaskEdit1);
    EXPECT_EQ(focusAfterTab(form4.get()), form4->MaskEdit2);
    EXPECT_EQ(focusAfterTab(form4.get()), form4->Button1);

    form4->RadioButton5->setChecked(true);
    form4->Button1->setFocus();
    EXPECT_EQ(focusAfterTab(form4.get()), form4->Button2);
    EXPECT_EQ(focusAfterTab(form4.get()), form4->RadioButton5);
    EXPECT_EQ(focusAfterTab(form4.get()), form4->MaskEdit1);
    // Anuluj hides the dialog so it does not stay open into the next test.
    form4->Button2->click();
}

// A plain widget with a click counter stands in for the main window, to prove none of the three
// windows blocks input to it.
TEST_F(SecondaryWindows, AllOpenAtOnceBesideAUsableMainWindow) {
    QWidget main;
    auto* button = new QPushButton(QStringLiteral("Koduj"), &main);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    main.show();

    showInformationWindow();
    showPasswordDialog();
    // Zatwierdź is pressed with both fields empty, and that brings up the warning window, so all
    // three windows are open at once.
    QTest::mouseClick(form4->Button1, Qt::LeftButton);
    EXPECT_TRUE(form2->isVisible() && form3->isVisible() && form4->isVisible());
    // No modal widget exists, and the click on the main window's button is counted once, so the
    // main window is still usable.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    for (QWidget* w : {static_cast<QWidget*>(form2.get()), static_cast<QWidget*>(form3.get()),
                       static_cast<QWidget*>(form4.get())})
        EXPECT_EQ(w->parentWidget(), nullptr);

    showInformationWindow(); // already shown: stays one window, brought forward
    EXPECT_TRUE(form2->isVisible());
    // Powrót hides the information and warning windows. The password dialog and the main window
    // stay open.
    QTest::mouseClick(form2->Wyjscie, Qt::LeftButton);
    QTest::mouseClick(form3->Wyjscie, Qt::LeftButton);
    EXPECT_FALSE(form2->isVisible() || form3->isVisible());
    EXPECT_TRUE(form4->isVisible() && main.isVisible());

    showInformationWindow(); // hidden, not destroyed: shown again with its contents
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(form2->Label7->text(), QStringLiteral("Zespół Mirovant"));
    // The close() and the Anuluj click leave form2 and form4 hidden for the next test.
    form2->close();
    form4->Button2->click();
    EXPECT_FALSE(form4->isVisible());
}

// Only Anuluj closes the password dialog. A window-manager close, Enter or Esc leaves it open.
TEST_F(SecondaryWindows, OnlyAnulujClosesThePasswordDialog) {
    showPasswordDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form4.get()));
    // A close asked for by the window manager (its close box, Alt+F4) arrives as this one.
    EXPECT_FALSE(form4->close());
    // Enter and Esc have no special effect, on a button or in a field.
    for (QWidget* w : {static_cast<QWidget*>(form4->Button1), static_cast<QWidget*>(form4->Button2),
                       static_cast<QWidget*>(form4->MaskEdit1)}) {
        // Each key is tried on both buttons and in a password field. If Enter had pressed
        // Zatwierdź, the warning window would be open afterwards, and the check below would fail.
        w->setFocus();
        for (const auto key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(w, key);
    }
    // The dialog has survived the close request and every key, and the warning never opened.
    EXPECT_TRUE(form4->isVisible());
    EXPECT_FALSE(form3->isVisible());
    QTest::mouseClick(form4->Button2, Qt::LeftButton);
    EXPECT_FALSE(form4->isVisible());
}
