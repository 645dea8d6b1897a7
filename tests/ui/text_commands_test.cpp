#include "FileError.h"
#include "Memo.h"
#include "ModalWatcher.h"
#include "TextCommands.h"
#include "TextFile.h"
#include "text_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace TextCommands;

namespace {

const QString kPrefix = QStringLiteral("Liczba wprowadzonych znaków: ");
const QString kTooSmall = QStringLiteral("Ta bitmapa jest za mała do zakodowania tej informacji!");

// The main window's part in the text commands: the field, the count label and the working
// state, wired as the window wires them.
class TextCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QObject::connect(&dane, &TMemo::changed, [this] {
            ++changes;
            DaneChange(dane, wprowadzone, maxChars, storedCount);
        });
    }
    QString write(const char* name, const std::string& bytes) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }
    // Load text from file, answering the dialog with the given name.
    void load(const QString& name) {
        WczytajzpClick(dane, maxChars, [&] { return name; });
    }

    QTemporaryDir dir;
    TMemo dane;
    QLabel wprowadzone{kPrefix + "0"};
    int maxChars = 0;
    int storedCount = 0;
    int changes = 0;
};

} // namespace

TEST_F(TextCommandsTest, LimitFollowsCapacityLessTheLastEncodeOrClear) {
    maxChars = 294906; // a 1024 x 768 picture
    typeText(&dane, QStringLiteral("abc"));
    EXPECT_EQ(wprowadzone.text(), kPrefix + "3");
    EXPECT_EQ(dane.maxLength(), 294906);

    storedCount = 10; // an Encode of ten characters
    typeText(&dane, QStringLiteral("d"));
    EXPECT_EQ(dane.maxLength(), 294896);

    const int before = changes;
    WyczyscptClick(dane, wprowadzone, storedCount);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(storedCount, 0);
    EXPECT_EQ(dane.length(), 0);
    EXPECT_EQ(wprowadzone.text(), kPrefix + "0");
    EXPECT_EQ(dane.maxLength(), 294896); // until the next change
    pressEnter(&dane);
    EXPECT_EQ(dane.maxLength(), 294906);
    EXPECT_EQ(wprowadzone.text(), kPrefix + "2");
}

TEST_F(TextCommandsTest, LoadsFilesIntoTheField) {
    struct Case {
        const char* name;
        std::string file;
        std::string field; // the field afterwards
        int changes;       // change notifications the load runs
        bool tooSmall;
    };
    maxChars = 10;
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
    };
    for (const Case& c : cases) {
        dane.setBytes("old");
        wprowadzone.setText(QStringLiteral("untouched"));
        changes = 0;
        ModalWatcher watcher;
        load(write(c.name, c.file));
        EXPECT_EQ(dane.bytes(), c.field) << c.name;
        EXPECT_EQ(changes, c.changes) << c.name;
        if (c.changes == 0) {
            EXPECT_EQ(wprowadzone.text(), QStringLiteral("untouched")) << c.name;
        }
        ASSERT_EQ(watcher.seen().size(), c.tooSmall ? 1u : 0u) << c.name;
        if (c.tooSmall) {
            EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("Ostrzeżenie"));
            EXPECT_EQ(watcher.seen()[0].text, kTooSmall);
            EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::NoIcon);
            EXPECT_EQ(watcher.seen()[0].buttons, 1);
        }
    }
    EXPECT_EQ(storedCount, 0);
}

TEST_F(TextCommandsTest, RefusedLoadsLeaveTheFieldEmpty) {
    dane.setBytes("kept");
    WczytajzpClick(dane, maxChars, [] { return QString(); }); // cancelled
    EXPECT_EQ(dane.bytes(), "kept");

    { // no picture opened yet: MaxChars is 0
        ModalWatcher watcher;
        load(write("one.txt", "x"));
        EXPECT_EQ(dane.length(), 0);
        ASSERT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(watcher.seen()[0].text, kTooSmall);
    }
    { // after a refused 1 x 1 picture even an empty file is too much
        maxChars = -6;
        ModalWatcher watcher;
        load(write("empty.txt", ""));
        EXPECT_EQ(watcher.seen().size(), 1u);
    }
    maxChars = 100;
    {
        ModalWatcher watcher;
        dane.setBytes("old");
        load(write("greek.txt", "\xEF\xBB\xBF"
                                "alfa \xCE\xB1"));
        EXPECT_EQ(dane.length(), 0);
        ASSERT_EQ(watcher.seen().size(), 1u);
        EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("Ostrzeżenie"));
        EXPECT_TRUE(watcher.seen()[0].text.contains(QStringLiteral("„α” (U+03B1)")));
    }

    dane.setBytes("old");
    const QString missing = dir.filePath(QStringLiteral("brak.txt"));
    try {
        load(missing);
        ADD_FAILURE() << "no error";
    } catch (const mirovant::FileError& e) {
        EXPECT_EQ(e.code(), mirovant::FileErrc::CannotOpen);
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Cannot open file ") + missing);
    }
    EXPECT_EQ(dane.length(), 0);

    // Larger than any picture could carry: refused from its size, never read (sparse here).
    const QString huge = write("huge.txt", "");
    std::filesystem::resize_file(huge.toStdString(), mirovant::kMemoCapacity + 1);
    dane.setBytes("old");
    changes = 0;
    try {
        load(huge);
        ADD_FAILURE() << "no error";
    } catch (const mirovant::FileError& e) {
        EXPECT_STREQ(e.what(), "Text exceeds memo capacity");
    }
    EXPECT_EQ(dane.length(), 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(TextCommandsTest, OpenDialog1AsksForATextFile) {
    maxChars = 100;
    const QString path = write("dialog.txt", "z dialogu");
    ModalWatcher watcher;
    QString title;
    QStringList filters;
    watcher.onNext([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) return false;
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
    });
    WczytajzpClick(dane, maxChars, [this] { return runOpenDialog1(&dane); });
    EXPECT_EQ(title, QStringLiteral("Otwórz plik tekstowy"));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Plik tekstowy (*.txt)"),
                                    QStringLiteral("Dokument tekstowy (*.doc)")}));
    EXPECT_EQ(dane.bytes(), "z dialogu");
    EXPECT_EQ(wprowadzone.text(), kPrefix + "9");
}
