/*
 * Tests for TMemo, a text field that keeps its contents as Windows-1250 bytes with CR LF line
 * breaks and limits input by byte count. The MemoTest fixture counts every `changed` signal and
 * pastes through the application clipboard. Each test types, pastes, sets bytes or sends
 * input-method events, then checks bytes(), length(), the number of changes reported and, through
 * ModalWatcher, the warnings shown. The limit counts bytes, not characters: a CR LF break costs
 * two bytes, and a lone CR or LF from the program costs one.
 */
#include "Cp1250.h"
#include "Memo.h"
#include "support/qt/ModalWatcher.h"
#include "support/qt/Typing.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <QTest>

#include <gtest/gtest.h>

using namespace mirovant::test;

namespace {

class MemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each emitted change adds one, so the tests can tell which operations report a change and
        // which stay silent.
        QObject::connect(&memo, &TMemo::changed, [this] { ++changes; });
    }
    void paste(const QString& text) {
        // This replaces whatever the clipboard held, so each paste inserts exactly the given text.
        QApplication::clipboard()->setText(text);
        memo.paste();
    }
    TMemo memo;
    int changes = 0;
};

} // namespace

TEST_F(MemoTest, HoldsWindows1250BytesWithCrLf) {
    memo.setBytes("a\xB9\r\nb");
    EXPECT_EQ(memo.bytes(), "a\xB9\r\nb");
    // The count is in bytes: a, \xB9, CR, LF and b make 5, so the break counts as two.
    EXPECT_EQ(memo.length(), 5);
    EXPECT_EQ(changes, 1);
    // The literal converts only up to its NUL, which gives the same bytes as before; setting equal
    // bytes reports no change.
    memo.setBytes("a\xB9\r\nb\0tail");
    EXPECT_EQ(changes, 1);
    memo.setBytes("");
    EXPECT_EQ(changes, 2);
    memo.setBytes("x");
    memo.clearSilently();
    // There were 2 changes after setBytes(""), and 3 after setBytes("x"); clearSilently empties
    // the field without adding a fourth.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(memo.length(), 0);
    memo.loadBytes(""); // a loaded file always reports its change
    EXPECT_EQ(changes, 4);
}

TEST_F(MemoTest, TypingPolishLettersAndEnterCountsBytes) {
    typeText(&memo, QStringLiteral("zażółć"));
    pressEnter(&memo);
    typeText(&memo, QStringLiteral("ŹŚ"));
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    // Enter and Shift+Return both give CR LF; ż, ó, ł and ć map to single Windows-1250 bytes.
    EXPECT_EQ(memo.bytes(), "za\xBF\xF3\xB3\xE6\r\n\x8F\x8C\r\n");
    EXPECT_EQ(memo.length(), 12);
    // There is one change for each keystroke: six letters, Enter, two letters and Shift+Return
    // make 10.
    EXPECT_EQ(changes, 10);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    QTest::keyClick(&memo, Qt::Key_Backspace);
    // The first Backspace removes the whole CR LF pair and the second removes \x8C, so 12 - 2 - 1
    // = 9.
    EXPECT_EQ(memo.length(), 9);
}

TEST_F(MemoTest, LimitRefusesKeystrokesThatPassIt) {
    memo.setMaxLength(5);
    typeText(&memo, QStringLiteral("abcd"));
    pressEnter(&memo); // two bytes: one too many
    EXPECT_EQ(memo.bytes(), "abcd");
    typeText(&memo, QStringLiteral("ęf"));
    // "ę" is the fifth byte and fills the limit, so "f" is refused.
    EXPECT_EQ(memo.bytes(), "abcd\xEA");
    memo.selectAll(); // typing over a selection gives its bytes back first
    typeText(&memo, QStringLiteral("z"));
    EXPECT_EQ(memo.bytes(), "z");

    memo.setBytes("0123456789"); // the program's text is not cut
    EXPECT_EQ(memo.length(), 10);
    memo.moveCursor(QTextCursor::End);
    typeText(&memo, QStringLiteral("x"));
    // Since 10 bytes are already over the limit of 5, even one more typed byte is refused.
    EXPECT_EQ(memo.length(), 10);

    // A limit of zero or below means no limit, so both rounds of "xy" are appended and the text
    // reaches 14 bytes.
    for (int none : {0, -3}) {
        memo.setMaxLength(none);
        typeText(&memo, QStringLiteral("xy"));
    }
    EXPECT_EQ(memo.bytes(), "0123456789xyxy");
}

TEST_F(MemoTest, PasteInsertsOnlyWhatFitsNeverHalfABreak) {
    memo.setMaxLength(6);
    typeText(&memo, QStringLiteral("ab"));
    paste(QStringLiteral("c\r\nd\ne"));
    EXPECT_EQ(memo.bytes(), "abc\r\nd"); // the second break would need two bytes, one is left
    memo.setMaxLength(7);
    paste(QStringLiteral("\nx"));
    // With limit 7 and 6 bytes used, the LF would become a two-byte break that does not fit;
    // pasting stops there, so "x" is dropped too.
    EXPECT_EQ(memo.bytes(), "abc\r\nd");
    paste(QStringLiteral("\xA0y")); // a no-break space is a character of the code page
    // \xA0 takes the seventh byte, and "y" no longer fits.
    EXPECT_EQ(memo.bytes(), "abc\r\nd\xA0");

    // A selection across a line break gives back both of its bytes.
    memo.setBytes("ab\r\ncd");
    memo.setMaxLength(6);
    memo.selectAll();
    // The selection frees all 6 bytes, including both bytes of the break, so 6 of the 8 digits
    // fit.
    paste(QStringLiteral("12345678"));
    EXPECT_EQ(memo.bytes(), "123456");

    memo.clearSilently();
    memo.setMaxLength(0);
    // A lone CR, U+2029, U+2028 and LF each become CR LF, and nothing from the NUL on is inserted;
    // 5 digits plus 4 breaks of 2 bytes give 13.
    paste(QStringLiteral("1\r2\u20293\u20284\n5\0006"));
    EXPECT_EQ(memo.bytes(), "1\r\n2\r\n3\r\n4\r\n5");
    EXPECT_EQ(memo.length(), 13);
}

TEST_F(MemoTest, CharacterOutsideTheCodePageIsRefusedAndTheUserTold) {
    // "€" is byte 0x80 in Windows-1250, so it is accepted; it is typed before the watcher starts,
    // so nothing is shown.
    typeText(&memo, QStringLiteral("€"));
    ModalWatcher watcher;
    typeText(&memo, QStringLiteral("Ж😀"));
    paste(QStringLiteral("ok Ω"));
    for (const QString& composed : {QStringLiteral("Ж"), QStringLiteral("ą")}) {
        QInputMethodEvent input;
        input.setCommitString(composed);
        QApplication::sendEvent(&memo, &input);
    }
    // Only "€" and the composed "ą" get in; the whole paste "ok Ω" is refused, not just its last
    // character.
    EXPECT_EQ(memo.bytes(), "\x80\xB9");
    // Four warnings appear: Ж typed, the emoji typed, the paste, and Ж committed by the input
    // method.
    ASSERT_EQ(watcher.seen().size(), 4u);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("Ostrzeżenie"));
    EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(watcher.seen()[0].text,
              QStringLiteral("Znaku „Ж” (U+0416) nie ma w stronie kodowej Windows-1250, więc nie "
                             "może zostać zakodowany."));
    EXPECT_TRUE(watcher.seen()[1].text.contains(QStringLiteral("U+1F600")));
    EXPECT_TRUE(
        watcher.seen()[2].text.startsWith(QStringLiteral("Wklejany tekst zawiera znak „Ω”")));
}

TEST_F(MemoTest, ProgramBytesComeBackExactlyAndEditsChangeOnlyWhatTheyTouch) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b); // lone LF (0x0A) before lone CR (0x0D)
    memo.setBytes(all);
    EXPECT_EQ(memo.bytes(), all);
    EXPECT_EQ(memo.length(), 255);
    memo.moveCursor(QTextCursor::End);
    typeText(&memo, QStringLiteral("x"));
    EXPECT_EQ(memo.bytes(), all + "x");
    EXPECT_EQ(memo.length(), 256);
    memo.moveCursor(QTextCursor::Start);
    pressEnter(&memo);
    // Enter at the start inserts a new CR LF in front, and the program's lone breaks further on
    // stay as they were.
    EXPECT_EQ(memo.bytes(), "\r\n" + all + "x");

    // The limit counts the bytes: a lone break is one, also in a selection typed over.
    memo.setBytes("a\nb");
    memo.setMaxLength(4);
    memo.moveCursor(QTextCursor::End);
    typeText(&memo, QStringLiteral("cd"));
    // "a\nb" is 3 bytes with the lone LF counted as one, so with limit 4 "c" fits and "d" is
    // refused.
    EXPECT_EQ(memo.bytes(), "a\nbc");
    memo.moveCursor(QTextCursor::Start);
    memo.moveCursor(QTextCursor::Right);
    memo.moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
    typeText(&memo, QStringLiteral("y"));
    // The selection holds only the lone LF, which gives back one byte, so "y" fits within the
    // 4-byte limit.
    EXPECT_EQ(memo.bytes(), "aybc");
    memo.setMaxLength(0);

    // Without lone breaks, the shown text itself gives every byte back, after edits too.
    std::string noBreaks;
    for (char c : all)
        if (c != '\r' && c != '\n') noBreaks += c;
    memo.setBytes("a\r\n" + noBreaks);
    memo.moveCursor(QTextCursor::End);
    typeText(&memo, QStringLiteral("x"));
    EXPECT_EQ(memo.bytes(), "a\r\n" + noBreaks + "x");
    // noBreaks has 253 bytes: "a", CR LF and "x" add 4.
    EXPECT_EQ(memo.length(), int(noBreaks.size()) + 4);
}

TEST(Memo, WhiteOnBlackWithBothScrollBarsAndTabMovesOn) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* memo = new TMemo;
    auto* next = new QPushButton(QStringLiteral("next"));
    layout->addWidget(memo);
    layout->addWidget(next);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    memo->setFocus();
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(memo->font().pixelSize(), 11);
    EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(Qt::black));
    EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_EQ(memo->viewport()->cursor().shape(), Qt::IBeamCursor);
    QTest::keyClick(memo, Qt::Key_Tab);
    // Tab moves focus to the next widget instead of inserting a character, which the zero length
    // confirms.
    EXPECT_TRUE(next->hasFocus());
    EXPECT_EQ(memo->length(), 0);
}
