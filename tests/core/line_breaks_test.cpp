// Edits of a shown text change only the bytes they touch: lone CR and lone LF breaks that an
// edit leaves alone keep their bytes.

#include "LineBreaks.h"

#include <gtest/gtest.h>

using namespace mirovant;

TEST(ShownBreaks, ShownAsOneBreakEachAsATextControlReadsThem) {
    struct Case {
        std::string bytes, shown;
        bool lone;
    };
    const Case cases[] = {
        {"", "", false},
        {"a\r\nb", "a\nb", false},
        {"a\rb\nc", "a\nb\nc", true},
        {"\n\r", "\n\n", true},      // LF before CR is two breaks
        {"\r\r\n", "\n\n", true},    // a lone CR, then CR LF
        {"ab\r", "ab\n", true},      // a CR at the very end
        {"\r\n\r\n", "\n\n", false}, // two CR LF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownText(c.bytes), c.shown) << c.bytes;
        EXPECT_EQ(holdsLoneBreak(c.bytes), c.lone) << c.bytes;
    }
    EXPECT_EQ(bytesOfShown("a\r\nb\rc", 2), 3u);
    EXPECT_EQ(bytesOfShown("a\r\nb\rc", 4), 5u);
    EXPECT_EQ(bytesOfShown("a\r\nb\rc", 99), 6u);
}

TEST(ShownBreaks, AnEditChangesOnlyTheBytesItTouches) {
    struct Case {
        const char* name;
        std::string before;
        std::string shownAfter;
        ShownEdit edit;
        std::string after;
    };
    const Case cases[] = {
        {"a letter typed at the end", "ab\rcd\nef", "ab\ncd\nefx", {6, 0, 1}, "ab\rcd\nefx"},
        {"a letter typed between the breaks",
         "ab\rcd\nef",
         "ab\nczd\nef",
         {4, 0, 1},
         "ab\rczd\nef"},
        {"Enter is CR LF", "a\nb", "a\n\nb", {2, 0, 1}, "a\n\r\nb"},
        {"a pasted break is CR LF", "a\rb", "a\nx\ny\nb", {2, 0, 4}, "a\rx\r\ny\r\nb"},
        {"a deleted lone break takes its byte", "a\rb\nc", "ab\nc", {1, 1, 0}, "ab\nc"},
        // Equal shown texts after deleting either of two breaks: the report tells which went.
        {"the first of two breaks deleted", "a\n\rb", "a\nb", {1, 1, 0}, "a\rb"},
        {"the second of two breaks deleted", "a\n\rb", "a\nb", {2, 1, 0}, "a\nb"},
        {"a selection over breaks replaced", "a\rb\nc\rd", "axd", {1, 5, 1}, "axd"},
        // CR and LF brought together would be one break: the LF becomes CR LF.
        {"what stood between CR and LF deleted", "a\rx\nb", "a\n\nb", {2, 1, 0}, "a\r\r\nb"},
        {"all deleted", "a\rb", "", {0, 3, 0}, ""},
        // A report wider than the edit, as a text control may give for the whole text.
        {"a report of the whole text", "ab\rcd\nef", "ab\ncd\nefx", {0, 8, 9}, "ab\rcd\nefx"},
        {"a report that does not fit", "ab\rcd\nef", "ab\ncd\nefx", {7, 5, 0}, "ab\rcd\nefx"},
    };
    for (const Case& c : cases) {
        const std::string after = bytesAfterEdit(c.before, c.shownAfter, c.edit);
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(shownText(after), c.shownAfter) << c.name;
    }
}
