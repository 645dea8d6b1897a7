// The text commands through the main window: the field's count and limit, "Tekst z pliku..."
// with its warnings and errors, "Wyczyść pole", and the real dialog for text files.

#include "FileDialogs.h"
#include "WindowFixture.h"
#include "support/HiddenText.h"
#include "support/qt/FileDialogAnswers.h"
#include "support/qt/Typing.h"

#include <QFileDialog>
#include <QLabel>

#include <fstream>

using namespace mirovant::texts;
using mirovant::test::pressEnter;
using mirovant::test::typeText;

namespace {

class TextCommandsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QObject::connect(form->Dane, &TMemo::changed, [this] { ++changes; });
    }
    QString write(const char* name, const std::string& bytes) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // Opens a picture one pixel high that holds exactly n characters.
    void openHolding(int n) {
        open(picture("holds.bmp", (8 * (n + 6) + 2) / 3, 1));
        ASSERT_EQ(state.maxChars(), n);
    }
    // "Tekst z pliku..." with the dialog answered by the name; gives the boxes shown.
    std::vector<SeenBox> load(const QString& name) {
        dialogs->texts.push_back(name);
        return click(form->Wczytajzp);
    }
    QString count(int n) const { return shown(kCountPrefix) + QString::number(n); }

    int changes = 0;
};

// Pictures from the script, text files through the real dialog.
class RealTextDialog final : public FileDialogs {
public:
    std::optional<QString> openPicture(QWidget* parent) override {
        return script.openPicture(parent);
    }
    std::optional<QString> openText(QWidget* parent) override { return real.openText(parent); }
    std::optional<QString> savePicture(QWidget* parent) override {
        return script.savePicture(parent);
    }

    ScriptedDialogs script;
    QtFileDialogs real;
};

} // namespace

TEST_F(TextCommandsTest, LimitFollowsCapacityLessTheLastEncodeOrClear) {
    openHolding(294906); // as a 1024 x 768 picture
    typeText(form->Dane, QStringLiteral("abc"));
    EXPECT_EQ(form->Wprowadzone->text(), count(3));
    EXPECT_EQ(form->Dane->maxLength(), 294906);

    form->Dane->setBytes("0123456789"); // an Encode of ten characters
    EXPECT_TRUE(click(form->Koduj).empty());
    typeText(form->Dane, QStringLiteral("d"));
    EXPECT_EQ(form->Dane->maxLength(), 294896);

    const int before = changes;
    EXPECT_TRUE(click(form->Wyczyscpt).empty());
    EXPECT_EQ(changes, before);
    EXPECT_EQ(state.storedCount(), 0);
    EXPECT_EQ(form->Dane->length(), 0);
    EXPECT_EQ(form->Wprowadzone->text(), count(0));
    EXPECT_EQ(form->Dane->maxLength(), 294896); // until the next change
    pressEnter(form->Dane);
    EXPECT_EQ(form->Dane->maxLength(), 294906);
    EXPECT_EQ(form->Wprowadzone->text(), count(2));
}

TEST_F(TextCommandsTest, EditingADecodedTextKeepsItsLoneBreaks) {
    // Six bytes ending their lines with a lone CR and a lone LF, hidden by the test's own writer.
    const std::string text = "ab\rc\nd";
    const QString hidden = dir.filePath(QStringLiteral("hidden.bmp"));
    auto file = mirovant::test::makeBmp24({.width = 16, .height = 8});
    std::vector<std::uint8_t> message = {0x55, 0x7A, 0, 0, 0, std::uint8_t(text.size())};
    message.insert(message.end(), text.begin(), text.end());
    mirovant::test::hideBits(file, message);
    writeFile(hidden, file);
    open(hidden);
    EXPECT_TRUE(click(form->Dekoduj).empty());
    EXPECT_EQ(form->Wprowadzone->text(), count(6));

    // One letter at the start of the second line, then Enter at the end: only they are new.
    QTextCursor cursor = form->Dane->textCursor();
    cursor.setPosition(3);
    form->Dane->setTextCursor(cursor);
    typeText(form->Dane, QStringLiteral("x"));
    EXPECT_EQ(form->Wprowadzone->text(), count(7));
    form->Dane->moveCursor(QTextCursor::End);
    pressEnter(form->Dane);
    EXPECT_EQ(form->Wprowadzone->text(), count(9));

    EXPECT_TRUE(click(form->Koduj).empty());
    EXPECT_EQ(state.storedCount(), 9);
    const QString result = dir.filePath(QStringLiteral("result.bmp"));
    dialogs->saves.push_back(result);
    EXPECT_TRUE(click(form->Zapiszjako).empty());
    const auto stored = mirovant::test::hiddenText(readFile(result));
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "ab\rxc\nd\r\n");
}

TEST_F(TextCommandsTest, LoadsFilesIntoTheField) {
    struct Case {
        const char* name;
        std::string file;
        std::string field; // the field afterwards
        int changes;       // change notifications the load runs
        bool tooSmall;
    };
    openHolding(10);
    const Case cases[] = {
        {"lf.txt", "a\nb", "a\r\nb", 1, false},
        {"cr.txt", "a\rb\r\n", "a\r\nb\r\n", 1, false},
        {"exact.txt", "abcdefgh\r\n", "abcdefgh\r\n", 1, false},
        {"one more.txt", "abcdefghi\r\n", "", 1, true},
        {"lone lf.txt", "abcdefghi\n", "", 1, true}, // ten bytes, eleven in the field
        {"empty.txt", "", "", 0, false},
        {"zero first.doc", std::string("\0abc", 4), "", 1, false},
        {"polish 1250.txt", "\xBF\xF3\xB3w", "\xBF\xF3\xB3w", 1, false},
        {"polish utf-8.txt", "\xC5\xBC\xC3\xB3\xC5\x82w", "\xBF\xF3\xB3w", 1, false},
        {"bom.txt", "\xEF\xBB\xBFok", "ok", 1, false},
        // "DÓŁ" in Windows-1250 happens to be valid UTF-8 for "D" and a Cyrillic letter.
        {"dol.txt", "D\xD3\xA3", "D\xD3\xA3", 1, false},
        // "ĂłĂł" in Windows-1250 reads as UTF-8 with every character in the code page: "óó".
        {"oo.txt", "\xC3\xB3\xC3\xB3", "\xF3\xF3", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->Dane->setBytes("old");
        form->Wprowadzone->setText(QStringLiteral("untouched"));
        changes = 0;
        const auto boxes = load(write(c.name, c.file));
        EXPECT_EQ(form->Dane->bytes(), c.field);
        EXPECT_EQ(changes, c.changes);
        if (c.changes == 0) {
            EXPECT_EQ(form->Wprowadzone->text(), QStringLiteral("untouched"));
        }
        if (c.tooSmall)
            expectWarning(boxes, kTooSmall);
        else
            EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(state.storedCount(), 0);
}

TEST_F(TextCommandsTest, RefusedLoadsLeaveTheFieldEmpty) {
    form->Dane->setBytes("kept");
    EXPECT_TRUE(click(form->Wczytajzp).empty()); // cancelled
    EXPECT_EQ(form->Dane->bytes(), "kept");

    // No picture opened yet: MaxChars is 0.
    expectWarning(load(write("one.txt", "x")), kTooSmall);
    EXPECT_EQ(form->Dane->length(), 0);

    // After a refused 1 x 1 picture even an empty file is too much.
    dialogs->pictures.push_back(picture("dot.bmp", 1, 1));
    expectWarning(click(form->Otworz), kTooSmall);
    ASSERT_EQ(state.maxChars(), -6);
    expectWarning(load(write("empty.txt", "")), kTooSmall);

    openHolding(100);
    form->Dane->setBytes("old");
    auto boxes = load(write("greek.txt", "\xEF\xBB\xBF"
                                         "alfa \xCE\xB1"));
    EXPECT_EQ(form->Dane->length(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, shown(kWarning));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("„α” (U+03B1)")));
    // Files that cannot be read: errorbox_text_commands_test.cpp.
}

TEST_F(TextCommandsTest, OpenDialog1AsksForATextFile) {
    auto mixed = std::make_unique<RealTextDialog>();
    mixed->script.pictures.push_back(picture("holds.bmp", 283, 1)); // 100 characters
    form->setFileDialogs(std::move(mixed));
    EXPECT_TRUE(click(form->Otworz).empty());
    ASSERT_EQ(state.maxChars(), 100);

    const QString path = write("dialog.txt", "z dialogu");
    ModalWatcher watcher;
    QString title;
    QStringList filters;
    bool chosen = false;
    watcher.onNext([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return false;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        chosen = mirovant::test::chooseFile(dialog, path);
        return chosen;
    });
    form->WczytajzpClick();
    EXPECT_TRUE(chosen) << "the dialog never listed " << path.toStdString();
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(title, QStringLiteral("Otwórz plik tekstowy"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Plik tekstowy (*.txt)"),
                                    QStringLiteral("Dokument tekstowy (*.doc)")}));
    EXPECT_EQ(form->Dane->bytes(), "z dialogu");
    EXPECT_EQ(form->Wprowadzone->text(), count(9));
}
