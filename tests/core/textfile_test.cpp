/*
 * Tests the loader that turns a file's bytes into what the text field holds: textForMemo works on
 * bytes in memory, and loadTextForMemo reads a file first. A table of cases checks several rules:
 * line breaks become CR LF, text ends at the first zero byte, UTF-8 with or without a mark is
 * converted to Windows-1250, and other bytes are kept as they are. Further tests check the details
 * a refusal carries, its warning text, the capacity limit and the refusals that come from the file
 * itself.
 */
#include "TextFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace mirovant;

namespace {

// One table row: the file's bytes, the expected status, the field's expected bytes and whether the
// loader read them as UTF-8.
struct Case {
    const char* name;
    std::string file;
    TextLoad want;
    std::string text; // Loaded: the field's bytes
    bool fromUtf8 = false;
};

using namespace std::string_literals;

// "zażółć" in both encodings.
const std::string kPolishUtf8 = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";
const std::string kPolish1250 = "za\xBF\xF3\xB3\xE6";

class ScratchFolder : public ::testing::Test {
protected:
    // Returns the full path so that the load under test can name the file just written.
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = scratch.path(name);
        test::writeFile(path, bytes);
        return path;
    }
    test::TempDir scratch;
};

} // namespace

TEST(TextForMemo, TableOfFiles) {
    const Case cases[] = {
        {"crlf stays", "a\r\nb", TextLoad::Loaded, "a\r\nb"},
        {"lone lf", "a\nb\n", TextLoad::Loaded, "a\r\nb\r\n"},
        {"lone cr", "a\rb\r", TextLoad::Loaded, "a\r\nb\r\n"},
        {"mixed breaks", "\n\r\r\n\n\r", TextLoad::Loaded, "\r\n\r\n\r\n\r\n\r\n"},
        {"zero ends the text", "ab\0cd"s, TextLoad::Loaded, "ab"},
        {"zero first", "\0abc"s, TextLoad::Loaded, ""},
        {"windows-1250 polish", kPolish1250 + "\n", TextLoad::Loaded, kPolish1250 + "\r\n"},
        {"utf-8 polish", kPolishUtf8 + "\n", TextLoad::Loaded, kPolish1250 + "\r\n", true},
        {"utf-8 with bom",
         "\xEF\xBB\xBF"
         "abc",
         TextLoad::Loaded, "abc", true},
        {"bom alone", "\xEF\xBB\xBF", TextLoad::Loaded, "", true},
        {"ascii stays bytes", "plain", TextLoad::Loaded, "plain"},
        // Valid UTF-8 only up to the zero byte: what follows is not text.
        {"utf-8 before zero", kPolishUtf8 + "\0\xFF"s, TextLoad::Loaded, kPolish1250, true},
        // Broken UTF-8 without a mark is Windows-1250: 0xC5 0x20 is "Ĺ ".
        {"broken utf-8 is 1250", "\xC5 \xC5\xBC", TextLoad::Loaded, "\xC5 \xC5\xBC"},
        {"overlong is 1250", "\xC0\xAF", TextLoad::Loaded, "\xC0\xAF"},
        {"c1 code point", "\xC2\x81", TextLoad::Loaded, "\x81", true},
        {"unencodable", "ok \xE2\x82\xAC \xF0\x9F\x98\x80", TextLoad::Unencodable, ""},
        {"bom then broken",
         "\xEF\xBB\xBF"
         "a\xFF",
         TextLoad::BadUtf8, ""},
    };
    // Each check streams the row's name, so a failure points at its case.
    for (const Case& c : cases) {
        const TextLoadResult r = textForMemo(c.file);
        EXPECT_EQ(r.status, c.want) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.fromUtf8, c.fromUtf8) << c.name;
    }
}

TEST(TextForMemo, RefusalsNameTheCharacterAndPlace) {
    const TextLoadResult bad = textForMemo("ok \xE2\x82\xAC \xF0\x9F\x98\x80!");
    ASSERT_EQ(bad.status, TextLoad::Unencodable);
    EXPECT_EQ(bad.badChar, U'\U0001F600');
    // The emoji starts at byte 7: "ok " is 3 bytes, the euro sign 3 and the space 1. The euro sign
    // passes, so the emoji is the first character refused.
    EXPECT_EQ(bad.badOffset, 7u);
    EXPECT_EQ(
        textLoadWarning(bad),
        "Plik zapisany w UTF-8 zawiera znak \xE2\x80\x9E\xF0\x9F\x98\x80\xE2\x80\x9D (U+1F600), "
        "którego nie ma w stronie kodowej Windows-1250. Tekst nie został wczytany.");

    const TextLoadResult broken = textForMemo("\xEF\xBB\xBF"
                                              "ab\xC5");
    ASSERT_EQ(broken.status, TextLoad::BadUtf8);
    // The offset counts the 3-byte mark: 3 + 2 letters = 5, where the cut sequence begins.
    EXPECT_EQ(broken.badOffset, 5u);
    EXPECT_NE(textLoadWarning(broken).find("bajcie 5"), std::string::npos);
}

TEST(TextForMemo, CapacityCountsLineBreaksAsTwo) {
    EXPECT_EQ(textForMemo("abcd", 4).status, TextLoad::Loaded);
    EXPECT_EQ(textForMemo("abcde", 4).status, TextLoad::TooLarge);
    // A CR LF pair already in the file keeps its two bytes, so 2 + 2 = 4 still fits.
    EXPECT_EQ(textForMemo("ab\r\n", 4).status, TextLoad::Loaded);
    // Four bytes in the file, five in the field.
    EXPECT_EQ(textForMemo("abc\n", 4).status, TextLoad::TooLarge);
    // The shared limit must not drop below this value.
    EXPECT_GE(kMemoCapacity, 805306361);
}

using LoadTextForMemo = ScratchFolder;

TEST_F(LoadTextForMemo, ReadsFilesAndRefusesWhatItCannot) {
    const TextLoadResult ok = loadTextForMemo(write("a.txt", "x\ny"));
    EXPECT_EQ(ok.status, TextLoad::Loaded);
    EXPECT_EQ(ok.text, "x\r\ny");

    // An empty file has its own status, unlike a file whose first byte is zero, which loads as
    // empty text.
    EXPECT_EQ(loadTextForMemo(write("empty.txt", "")).status, TextLoad::EmptyFile);
    const TextLoadResult zero = loadTextForMemo(write("zero.txt", "\0x"s));
    EXPECT_EQ(zero.status, TextLoad::Loaded);
    EXPECT_EQ(zero.text, "");

    EXPECT_EQ(loadTextForMemo(scratch.root() / "missing.txt").status, TextLoad::CannotOpen);
    // A folder is refused like a missing file.
    EXPECT_EQ(loadTextForMemo(scratch.root()).status, TextLoad::CannotOpen);

    // Refused from its size: the zero byte inside does not matter.
    EXPECT_EQ(loadTextForMemo(write("big.txt", "\0abcdefgh"s), 8).status, TextLoad::TooLarge);
    // Eight bytes fit a limit of eight exactly.
    EXPECT_EQ(loadTextForMemo(write("fits.txt", "abcdefgh"), 8).status, TextLoad::Loaded);
}
