// Reading a bitmap file's headers alone: the picture's size and what its pixels would take,
// and the refusals a caller that needs a picture gets.

#include "BmpProbe.h"
#include "FileError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

using namespace mirovant;

namespace {

// Writes a file in the folder and gives its path.
std::string write(const test::TempDir& dir, const std::string& name, const std::string& bytes) {
    test::writeFile(dir.path(name), bytes);
    return dir.path(name);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Headers of a file with width x height pixels; RLE8 data of dataBytes bytes, or 24-bit rows.
std::string headers(std::int32_t width, std::int32_t height, bool rle) {
    std::string h(54 + (rle ? 1024 : 0), '\0');
    h[0] = 'B', h[1] = 'M';
    put32(h, 10, static_cast<std::uint32_t>(h.size()));
    put32(h, 14, 40);
    put32(h, 18, static_cast<std::uint32_t>(width));
    put32(h, 22, static_cast<std::uint32_t>(height));
    h[26] = 1;
    h[28] = rle ? 8 : 24;
    h[30] = rle ? 1 : 0;
    return h;
}

FileError refusalOf(const std::string& path) {
    try {
        openPicture(path);
    } catch (const FileError& error) {
        return error;
    }
    ADD_FAILURE() << path << " was taken";
    return makeFileError(FileErrc::WriteFailed);
}

TEST(BmpProbe, ReadsTheHeadersAloneWhateverThePixelsWouldTake) {
    test::TempDir dir;
    // 46341 x 46340 RLE8 (6 GiB decoded) in 16.8 MB of runs: only the headers are read.
    const std::string bomb = write(dir, "bomb.bmp", headers(46341, 46340, true));
    std::filesystem::resize_file(bomb, 54 + 1024 + 16777216);
    const OpenBitmap head = openPicture(bomb);
    EXPECT_EQ(head.layout().width, 46341);
    EXPECT_EQ(head.layout().height, 46340);
    EXPECT_EQ(head.layout().encoding, BmpEncoding::Rle8);
    EXPECT_EQ(decodedBytes(head.layout()), std::uint64_t{139024} * 46340);
    EXPECT_TRUE(tooLargeToPreview(bomb));

    // 24-bit pictures on both sides of the preview's limit (256 MiB of rows).
    const std::string under = write(dir, "under.bmp", headers(8192, 10922, false));
    std::filesystem::resize_file(under, 54 + std::uint64_t{8192} * 3 * 10922);
    const std::string over = write(dir, "over.bmp", headers(8192, 10923, false));
    std::filesystem::resize_file(over, 54 + std::uint64_t{8192} * 3 * 10923);
    EXPECT_FALSE(tooLargeToPreview(under));
    EXPECT_TRUE(tooLargeToPreview(over));
    // Files it cannot read are left to the reader, which says why.
    EXPECT_FALSE(tooLargeToPreview(dir.path("none.bmp")));
    EXPECT_FALSE(tooLargeToPreview(write(dir, "empty.bmp", "")));
}

TEST(BmpProbe, RefusesWhatHoldsNoPictureWithItsReason) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path("folder"));
    const struct {
        std::string path;
        FileErrc code;
        int reason;
    } cases[] = {
        {write(dir, "empty.bmp", ""), FileErrc::NotBitmap, 0},
        {write(dir, "short.bmp", "BM" + std::string(20, '\0')), FileErrc::NotBitmap, 0},
        {write(dir, "cut.bmp", headers(4, 4, false).substr(0, 40)), FileErrc::NotBitmap, 0},
        {write(dir, "text.bmp", "just some text, not a picture"), FileErrc::NotBitmap, 0},
        {write(dir, "rows.bmp", headers(4, 4, false)), FileErrc::ReadPastEnd, 0},
        {dir.path("none.bmp"), FileErrc::CannotOpen, ENOENT},
        {dir.path("folder"), FileErrc::CannotOpen, EISDIR},
        {"/dev/null", FileErrc::CannotOpen, 0},
    };
    for (const auto& c : cases) {
        const FileError error = refusalOf(c.path);
        EXPECT_EQ(error.code(), c.code) << c.path;
        EXPECT_EQ(error.reason(), c.reason) << c.path;
    }
}

} // namespace
