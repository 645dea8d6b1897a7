// Long hidden texts cost memory for a band of rows, not for the text or the picture: decode
// writes a text as it reads it, and refuses a sealed text longer than any the picture can
// carry before it derives a key. Each run is bounded by the kernel as the hostile runs are.

#include "CliHarness.h"

#include "FileError.h"
#include "PngFile.h"
#include "SafeFile.h"
#include "support/PngPictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace clitest;

namespace {

// An 8-bit RGB PNG of width x height whose blue plane, from the top, carries the marker, length
// and then the bits of text(j) for each text byte j; every other bit is 0. Rows are made one at
// a time, so a picture of hundreds of megabytes costs a row.
void writeBluePlanePng(const std::string& path, int width, int height, std::uint32_t length,
                       const std::function<std::uint8_t(std::uint64_t)>& text) {
    const std::uint8_t header[6] = {0x55,
                                    0x7A,
                                    static_cast<std::uint8_t>(length >> 24),
                                    static_cast<std::uint8_t>(length >> 16),
                                    static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length)};
    const std::uint64_t bits = (std::uint64_t{length} + 6) * 8;
    mirovant::replaceFileWith(path, 0, [&](mirovant::FileSink& sink) {
        mirovant::PngWriter writer(sink, width, height, false, nullptr);
        std::vector<std::uint8_t> row(std::size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint64_t k = std::uint64_t(y) * width + x;
                const std::uint8_t byte = k >= bits ? 0
                                          : k < 48  ? header[k / 8]
                                                    : text((k - 48) / 8);
                row[std::size_t(x) * 3 + 2] = (byte >> (7 - k % 8)) & 1;
            }
            writer.writeRow(row.data());
        }
        writer.finish(nullptr);
    });
}

class BoundedText : public ::testing::Test {
protected:
    TempDir dir_;
};

// A text as long as the blue plane of a 5000 x 5000 picture (3.1 MB, 75 MB of rows): written
// as it is read, converted (CR LF to LF) across the pieces it is read in, or as it is with --raw.
TEST_F(BoundedText, ATextAsLongAsAPlaneIsWrittenAsItIsRead) {
    const int side = 5000;
    const std::uint32_t length = side * side / 8 - 6;
    const std::string picture = dir_.path("plane.png");
    const std::string pattern = "ab\r\n";
    writeBluePlanePng(picture, side, side, length, [&](std::uint64_t j) { return pattern[j % 4]; });

    const BoundedRun shown = runBounded(dir_, {"decode", picture});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out.size(), length / 4 * 3 + length % 4);
    EXPECT_EQ(shown.out.substr(0, 6), "ab\nab\n");
    EXPECT_EQ(shown.out.find('\r'), std::string::npos);
    const BoundedRun raw = runBounded(dir_, {"decode", "--raw", picture});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(raw.out.size(), length);
    EXPECT_EQ(raw.out.substr(length - 6), "ab\r\nab");
    if (!kSanitized) {
        EXPECT_LT(shown.maxRssKb, kMaxRssKb);
        EXPECT_LT(raw.maxRssKb, kMaxRssKb);
    }
}

// Texts that fill two and three planes come back whole from a PNG, which is read from its top
// once for each plane, and a bitmap; also several pictures, one line each.
TEST_F(BoundedText, TextsOverEveryPlaneComeBackWhole) {
    for (const char* name : {"full.png", "full.bmp"}) {
        writeFile(dir_.path("p.bmp"), makeBmp24({.width = 37, .height = 29, .seed = 5}));
        const int capacity = 37 * 29 * 3 / 8 - 6;
        std::string text;
        for (int i = 0; text.size() < std::size_t(capacity); ++i) text += char('a' + i % 26);
        text.resize(capacity);
        const std::string out = dir_.path(name);
        ASSERT_EQ(runCli(dir_, {"encode", "-f", dir_.path("p.bmp"), out, "--text", text}).exitCode,
                  0);
        const RunResult one = runCli(dir_, {"decode", out});
        EXPECT_EQ(one.out, text) << name;
        const RunResult two = runCli(dir_, {"decode", out, out});
        EXPECT_EQ(two.out, out + ": " + text + "\n" + out + ": " + text + "\n") << name;
    }
}

// "MVX1:" and a length of 23 MB in a 64 megapixel PNG (192 MB of rows): refused with the sizes
// before the passphrase is read or a key derived; without a passphrase the text is shown.
TEST_F(BoundedText, ASealedTextLongerThanAnyThePictureCanCarryIsRefusedAtOnce) {
    const int width = 8000, height = 8000;
    const std::uint32_t length = 23000000; // over the three planes
    const std::string picture = dir_.path("sealed.png");
    const std::string armour = "MVX1:";
    writeBluePlanePng(picture, width, height, length, [&](std::uint64_t j) {
        return std::uint8_t(j < armour.size() ? armour[j] : 'A');
    });
    writeFile(dir_.path("pass"), std::string("secret\n"));

    const BoundedRun sealed =
        runBounded(dir_, {"decode", "--passphrase-file", dir_.path("pass"), picture});
    EXPECT_EQ(sealed.exitCode, 1);
    EXPECT_NE(sealed.err.find("takes 23000000 bytes, more than the 22369701 "), std::string::npos)
        << sealed.err;
    EXPECT_TRUE(sealed.out.empty());
    if (!kSanitized) {
        EXPECT_LT(sealed.maxRssKb, kMaxRssKb);
    }
}

// A PNG written as a bitmap, row by row: on a terminal the bar follows the rows, where it would
// stand at 0% for a short text.
TEST_F(BoundedText, AChangeOfFormatShowsTheRowsItReadsOnATerminal) {
    const std::string png = dir_.path("photo.png"), bmp = dir_.path("photo.bmp");
    mirovant::test::writePhotoPng(png, 300, 200);
    const TerminalRun run = runOnTerminal({"encode", "-f", png, bmp, "--text", "hi"}, {});
    EXPECT_EQ(run.exitCode, 0) << run.seen;
    EXPECT_NE(run.seen.find("50%"), std::string::npos) << run.seen;
}

} // namespace
