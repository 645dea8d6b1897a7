// Reading only the first pixels of a picture from its file: the same pixels the whole-picture
// reader gives there, for every encoding and row order, and a hidden text read from them alone.

#include "BmpDecode.h"
#include "BmpFile.h"
#include "BmpProbe.h"
#include "BmpTop.h"
#include "Message.h"
#include "support/Bmp24.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

const fs::path kSuite = fs::path(MIROVANT_SHARED_DIR) / "bmp" / "bmpsuite";

// Every window worth trying on a width x height picture: within the first row, exactly rows,
// a row and a bit, everything and past it.
std::vector<std::uint64_t> windowsFor(int width, int height) {
    const std::uint64_t w = std::uint64_t(width), n = w * std::uint64_t(height);
    std::vector<std::uint64_t> sizes{
        1, 7, 48, w - 1 + (w == 1), w, w + 1, 3 * w + 5, n - 1 + (n == 1), n, n + 10};
    return sizes;
}

// The window's pixels must be the whole picture's first rows, cut to its width.
void expectWindowOfWhole(const std::string& path) {
    SCOPED_TRACE(path);
    const Bitmap whole = readBitmapFile(path);
    const OpenBitmap head = openPicture(path);
    for (const std::uint64_t pixels : windowsFor(whole.width(), whole.height())) {
        const TopWindow window = topWindow(whole.width(), whole.height(), pixels);
        const Bitmap top = readTopPixels(head, pixels);
        ASSERT_EQ(top.width(), window.width) << pixels;
        ASSERT_EQ(top.height(), window.rows) << pixels;
        EXPECT_GE(std::uint64_t(top.width()) * std::uint64_t(top.height()),
                  std::min(pixels, std::uint64_t(whole.width()) * std::uint64_t(whole.height())));
        for (int y = 0; y < top.height(); ++y)
            ASSERT_EQ(std::memcmp(top.row(y), whole.row(y), 3 * std::size_t(top.width())), 0)
                << "window " << pixels << ", row " << y;
    }
}

TEST(BmpTop, WindowsOfExampleFilesAreTheWholePicturesFirstPixels) {
    if (!fs::exists(kSuite)) GTEST_SKIP() << "example files not found in " << kSuite;
    int tried = 0;
    for (const char* folder : {"good", "questionable"}) {
        for (const auto& entry : fs::directory_iterator(kSuite / folder)) {
            const std::string path = entry.path().string();
            try {
                if (readBitmapFile(path).empty()) continue;
            } catch (const FileError&) {
                continue; // refused by both readers alike
            }
            expectWindowOfWhole(path);
            ++tried;
        }
    }
    EXPECT_GT(tried, 40);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An RLE file written by hand: runs, absolute runs, deltas and line ends, both row orders.
std::vector<std::uint8_t> rleFile(int width, int height, bool four, bool topDown,
                                  const std::vector<std::uint8_t>& codes) {
    std::vector<std::uint8_t> b(54 + 64, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 10, 54 + 64);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(topDown ? -height : height));
    b[26] = 1;
    b[28] = four ? 4 : 8;
    b[30] = four ? 2 : 1;
    put32(b, 46, 16);
    for (int i = 0; i < 16; ++i) // palette: entry i is (i * 16, 255 - i * 16, i)
        b[54 + 4 * i] = std::uint8_t(i * 16), b[55 + 4 * i] = std::uint8_t(255 - i * 16),
                   b[56 + 4 * i] = std::uint8_t(i);
    b.insert(b.end(), codes.begin(), codes.end());
    return b;
}

TEST(BmpTop, RleWindowsPaintAsTheWholeDecode) {
    const std::vector<std::uint8_t> codes = {
        5,   0x12, 0, 3, 1, 2,    3, 0, // a run, an absolute run of 3 (padded to 4 bytes)
        0,   2,    4, 1,                // a delta
        200, 0x0F, 0, 0,                // a run past the row's end, a line end
        0,   5,    9, 8, 7, 6,    5, 0, // absolute run of 5
        3,   0x21, 0, 0, 2, 0x33, 0, 1, // run, line end, run, end of bitmap
    };
    test::TempDir dir;
    for (const bool four : {false, true})
        for (const bool topDown : {false, true}) {
            const std::string path = dir.path("rle.bmp");
            test::writeFile(path, rleFile(17, 6, four, topDown, codes));
            expectWindowOfWhole(path);
        }
}

TEST(BmpTop, TextIsReadFromItsPixelsAloneAsFromTheWholePicture) {
    test::TempDir dir;
    const std::string path = dir.path("p.bmp");
    const struct {
        int width, height;
        std::size_t text;
    } cases[] = {{300, 5, 20}, {300, 5, 36}, {7, 40, 50}, {12, 10, 39}, {4, 4, 0}, {64, 64, 1530}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Bitmap picture = test::noisyBitmap(c.width, c.height, 5);
        const test::Bytes text = test::randomText(c.text, 3);
        NullProgress quiet;
        const bool hidden = embedMessage(text, picture.pixels(), quiet);
        writeBitmapFile(path, picture);
        const OpenBitmap head = openPicture(path);
        const auto read = readHiddenTextAt(head, quiet);
        ASSERT_EQ(read.has_value(), hidden);
        if (hidden) {
            EXPECT_TRUE(*read == text);
        }
    }
}

} // namespace
