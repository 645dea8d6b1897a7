// The main window as it starts: size, controls, captions, fonts, focus and tab order.

#include "Boxes.h"
#include "Bridge.h"
#include "Image.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

using StartWindow = WindowTest;

// The window's size is fixed at 666 x 521, with equal minimum and maximum. It has a system menu
// and a minimise button but no maximise button, an icon is set, and it is centred on the primary
// screen to within 2 pixels.
TEST_F(StartWindow, HasFixedClientAreaTitleAndOnlySystemMenuAndMinimise) {
    EXPECT_EQ(form->windowTitle(), "Brenmoria - Vantorell #2");
    EXPECT_EQ(form->size(), QSize(666, 521));
    EXPECT_EQ(form->minimumSize(), QSize(666, 521));
    EXPECT_EQ(form->maximumSize(), QSize(666, 521));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowIcon().isNull());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((form->geometry().center() - screen.center()).manhattanLength(), 2);
}

// Each named control is found by object name and must have exactly the geometry given, relative to
// its parent. A null caption means only the geometry is checked.
TEST_F(StartWindow, ControlsSitWhereTheLayoutPutsThemWithTheirCaptions) {
    struct Control {
        const char* name;
        QRect geometry;
        const char* caption;
    };
    const Control controls[] = {
        {"Podglad1", {0, 80, 329, 257}, "Podgląd bazowej bitmapy"},
        {"Podglad2", {336, 80, 329, 257}, "Podgląd wynikowej bitmapy"},
        {"Bitmapa1", {8, 16, 313, 233}, nullptr},
        {"Bitmapa2", {8, 16, 313, 233}, nullptr},
        {"Logo", {8, 8, 649, 57}, nullptr},
        {"Otworz", {16, 352, 97, 17}, "Otwórz"},
        {"Haslo", {16, 376, 97, 17}, "Ustaw hasło"},
        {"Koduj", {16, 416, 97, 17}, "Koduj"},
        {"Dekoduj", {16, 440, 97, 17}, "Dekoduj"},
        {"Button1", {16, 480, 97, 25}, "Informacje"},
        {"Zapisz", {552, 352, 97, 17}, "Zapisz"},
        {"Zapiszjako", {552, 376, 97, 17}, "Zapisz jako..."},
        {"Wczytajzp", {552, 416, 97, 17}, "Tekst z pliku..."},
        {"Wyczyscpt", {552, 440, 97, 17}, "Wyczyść pole"},
        {"Powrot", {552, 480, 97, 25}, "Koniec"},
        {"Dane", {128, 392, 409, 97}, nullptr},
        {"Pasekstanu", {128, 496, 409, 17}, nullptr},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.geometry);
        // Controls without a caption skip the caption, button and font checks below, so the
        // 9-pixel font is checked only on captioned controls.
        if (!c.caption) continue;
        const QString want = QString::fromUtf8(c.caption);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), want);
            // No push button is a default or auto-default button, so Enter in the window never
            // presses one.
            EXPECT_FALSE(b->autoDefault());
            EXPECT_FALSE(b->isDefault());
            // The caption fits the button in the font the machine gave.
            EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(want), b->width() - 4);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(g->title(), want);
        }
        EXPECT_EQ(w->font().pixelSize(), 9);
    }
    // The four labels are matched to their expected positions by index: resolution, maximum count,
    // typed count, then the program name.
    const QPoint labels[] = {{128, 344}, {128, 360}, {128, 376}, {376, 376}};
    const QLabel* const shown[] = {form->rozdzielczosc, form->Maxznakow, form->Wprowadzone,
                                   form->Label3};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shown[i]->pos(), labels[i]);
    EXPECT_EQ(form->Label3->text(), "Mirovant - BMP 24-bit encoder");
    // The progress bar runs from 0 to 100.
    EXPECT_EQ(form->Pasekstanu->minimum(), 0);
    EXPECT_EQ(form->Pasekstanu->maximum(), 100);
    EXPECT_EQ(form->Dane->font().pixelSize(), 11);
    // The text field uses an 11-pixel font with white text on black.
    EXPECT_EQ(form->Dane->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(form->Dane->palette().color(QPalette::Text), QColor(Qt::white));
    // The buttons' font must resolve to an actual family on this machine.
    EXPECT_NE(QFontInfo(form->Otworz->font()).family(), QString());
}

// At start the resolution text ends with no size, both counts are 0 and the field is empty.
TEST_F(StartWindow, StartsWithZeroCountsEmptyTextAndTheStartPictureAt310x233) {
    EXPECT_EQ(form->rozdzielczosc->text(), "Rozdzielczość załadowanej bitmapy: ");
    EXPECT_EQ(form->Maxznakow->text(), "Maksymalna liczba znaków możliwych do zakodowania: 0");
    EXPECT_EQ(form->Wprowadzone->text(), "Liczba wprowadzonych znaków: 0");
    EXPECT_EQ(form->Dane->length(), 0);
    // Both previews show the same start picture, already fitted to 310 x 233, and the logo fills
    // its 649 x 57 box.
    EXPECT_EQ(form->Bitmapa1->picture().size(), QSize(310, 233));
    EXPECT_EQ(form->Bitmapa2->picture(), form->Bitmapa1->picture());
    EXPECT_EQ(form->Logo->picture().size(), QSize(649, 57));
}

// The window must be active before focus can be read. Focus starts on Otwórz, and the list ends
// with Otwórz again to prove that Tab wraps around. Tab also leaves the Dane field instead of
// being typed into it.
TEST_F(StartWindow, FocusStartsOnOpenAndTabVisitsTheCommandsInOrder) {
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const char* const order[] = {"Otworz",     "Koduj", "Dekoduj", "Zapisz",
                                 "Zapiszjako", "Dane",  "Powrot",  "Wyczyscpt",
                                 "Wczytajzp",  "Haslo", "Button1", "Otworz"};
    for (const char* name : order) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), QString::fromLatin1(name));
        QTest::keyClick(focus, Qt::Key_Tab);
    }
}

// fitProportional scales a picture into a 313 x 233 box and truncates the result. For example,
// 1024 x 768 is limited by height to 233, and its width is 1024 * 233 / 768 = 310.67, which
// becomes 310. For 1000 x 100 the width is limited to 313, and its height is 31.3, which becomes
// 31. A picture that already fits, such as 100 x 50, is not enlarged, and 0 x 0 stays 0 x 0.
TEST(Preview, ShrinksProportionallyWithTruncationAndNeverEnlarges) {
    struct Case {
        QSize picture, want;
    };
    // For 1 x 5000 the exact width would be 0.0466, yet 1 is expected, so a side that is not zero
    // never shrinks to 0.
    const Case cases[] = {
        {{1024, 768}, {310, 233}}, {{640, 480}, {310, 233}}, {{313, 233}, {313, 233}},
        {{100, 50}, {100, 50}},    {{1000, 100}, {313, 31}}, {{1, 5000}, {1, 233}},
        {{5000, 1}, {313, 1}},     {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bridge::fitProportional(c.picture, {313, 233}), c.want)
            << c.picture.width() << "x" << c.picture.height();
}

// withFullStop adds a full stop after a letter, a digit, a path character, a colon or a question
// mark. It adds nothing after a full stop, an exclamation mark, a closing bracket, a comma or a
// trailing space, and it leaves an empty message empty.
TEST(ErrorBox, AppendsAFullStopOnlyAfterCharactersPastTheFullStop) {
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"Bitmap image is not valid", "Bitmap image is not valid."},
        {"Cannot open file /a/b.bmp", "Cannot open file /a/b.bmp."},
        {"ends in 7", "ends in 7."},
        {"colon:", "colon:."},
        {"why?", "why?."},
        {"done.", "done."},
        {"wow!", "wow!"},
        {"(x)", "(x)"},
        {"a,", "a,"},
        {"a ", "a "},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFullStop(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
}
