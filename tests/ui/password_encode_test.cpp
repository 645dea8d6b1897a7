// The password dialog reached from the main window's "Ustaw hasło": its fields start empty each
// time, and nothing entered there reaches Encode.

#include "Unit3.h"
#include "Unit4.h"
#include "WindowFixture.h"
#include "support/qt/Typing.h"

#include <QLineEdit>
#include <QRadioButton>

using mirovant::test::typeText;

namespace {

// The main window's Haslo button reaches the dialogs through the globals Form4 and Form3, so SetUp
// points them at dialogs owned by this fixture.
class PasswordFromMainWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Form4 = form4.get();
        Form3 = form3.get();
    }
    // The globals are cleared before the unique_ptrs destroy the dialogs, so no pointer to a
    // destroyed dialog is left behind.
    void TearDown() override { Form3 = nullptr, Form4 = nullptr; }

    // Encode, then Save as under the name; gives the bytes written.
    std::vector<std::uint8_t> encodeAndSave(const char* name) {
        // This needs a picture already open and text in Dane; each click must give back an empty
        // result.
        EXPECT_TRUE(click(form->Koduj).empty());
        const QString file = dir.filePath(QString::fromLatin1(name));
        dialogs->saves.push_back(file);
        EXPECT_TRUE(click(form->Zapiszjako).empty());
        return readFile(file);
    }

    std::unique_ptr<TForm4> form4 = std::make_unique<TForm4>();
    std::unique_ptr<TForm3> form3 = std::make_unique<TForm3>();
};

} // namespace

TEST_F(PasswordFromMainWindow, ConfirmedPasswordLeavesTheEncodedPictureAsWithout) {
    const QString a = picture("a.bmp", 40, 30, 9);
    open(a);
    // The text is Windows-1250 bytes with a CR LF break, as Dane holds it.
    form->Dane->setBytes("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9\r\nja\x9F\xF1");
    const auto without = encodeAndSave("bez.bmp");
    ASSERT_FALSE(without.empty());
    // The encoded file differs from the source picture, so the later comparison is not between two
    // copies of the input.
    EXPECT_NE(without, readFile(a));

    EXPECT_TRUE(click(form->Haslo).empty());
    ASSERT_TRUE(form4->isVisible());
    typeText(form4->MaskEdit1, QStringLiteral("tajne hasło"));
    typeText(form4->MaskEdit2, QStringLiteral("tajne hasło"));
    form4->RadioButton4->click();
    EXPECT_TRUE(click(form4->Button1).empty());
    ASSERT_TRUE(form3->isVisible());

    // The bytes match the file encoded before any password was entered.
    EXPECT_EQ(encodeAndSave("z_haslem.bmp"), without);
}

TEST_F(PasswordFromMainWindow, UstawHasloEmptiesBothFieldsEachTime) {
    EXPECT_TRUE(click(form->Haslo).empty());
    ASSERT_TRUE(form4->isVisible());
    typeText(form4->MaskEdit1, QStringLiteral("pierwsze"));
    typeText(form4->MaskEdit2, QStringLiteral("drugie"));
    EXPECT_TRUE(click(form4->Button2).empty());
    EXPECT_FALSE(form4->isVisible());

    EXPECT_TRUE(click(form->Haslo).empty());
    ASSERT_TRUE(form4->isVisible());
    // Reopening clears both fields, even though the first time ended with different, unconfirmed
    // entries.
    EXPECT_EQ(form4->MaskEdit1->text(), QString());
    EXPECT_EQ(form4->MaskEdit2->text(), QString());
}
