// A PNG hidden into and written as a bitmap row by row, at the rows' offsets, gives byte for byte
// the file that the whole picture held in memory gives: odd widths and their padding, texts over
// one row, several rows and all three channels, every colour type, to a file or to a descriptor.

#include "AnyPicture.h"
#include "BmpFile.h"
#include "Message.h"
#include "PngFile.h"
#include "support/Bmp24.h"
#include "support/PngPictures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace mirovant;
using namespace mirovant::test;

namespace {

// The bitmap file as the whole picture gives it: decoded whole, the text hidden, written whole.
std::vector<std::uint8_t> heldWhole(const std::vector<std::uint8_t>& png,
                                    std::span<const std::uint8_t> text) {
    PngReader reader(std::span<const std::uint8_t>(png.data(), png.size()));
    Bitmap whole = readWholePng(reader);
    NullProgress none;
    EXPECT_TRUE(embedMessage(text, whole.pixels(), none));
    std::vector<std::uint8_t> file =
        bitmapFileHeader(whole.width(), whole.height(), whole.resolution);
    file.insert(file.end(), whole.data(), whole.data() + whole.dataSize());
    return file;
}

struct Case {
    PngShape shape;
    int width, height;
    std::size_t textBytes; // past maxChars: the most the picture holds
};

std::vector<Case> cases() {
    const PngShape rgb{"rgb", 2, 8}, grey16{"grey16", 0, 16}, palette{"palette", 3, 4, false, true},
        interlaced{"rgba-adam7", 6, 8, true}, greyAlpha{"grey-alpha", 4, 8};
    return {
        {rgb, 5, 4, 0},             // the header alone over every row
        {rgb, 1, 50, 1},            // one pixel a row: each row padded by one byte
        {grey16, 7, 9, 3},          // three bytes of padding
        {palette, 33, 21, 20},      // several rows of blue
        {interlaced, 17, 13, 40},   // two channels
        {greyAlpha, 31, 30, 10000}, // all three channels: the whole picture carries bits
        {rgb, 300, 200, 1},         // rows written in several bands
    };
}

std::string outFile(const TempDir& dir) {
    return dir.path("out.bmp");
}

} // namespace

TEST(PngToBitmap, TheFileWrittenAsRowsComeIsTheOneTheWholePictureGives) {
    TempDir dir;
    unsigned seed = 1;
    for (const Case& c : cases()) {
        SCOPED_TRACE(std::string(c.shape.name) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const std::vector<std::uint8_t> png = makePng(c.shape, c.width, c.height, seed++, true);
        writeFile(dir.path("in.png"), png);
        const std::size_t n =
            std::min<std::size_t>(c.textBytes, std::size_t(maxChars(c.width, c.height)));
        const auto text = randomText(n, seed++);
        const std::span<const std::uint8_t> bytes(text.data(), text.size());

        AnyPicture picture(dir.path("in.png"));
        NullProgress none;
        ASSERT_EQ(hideText(picture, outFile(dir), -1, PictureFormat::Bmp, bytes, none),
                  HideResult::Hidden);
        EXPECT_EQ(readFile(outFile(dir)), heldWhole(png, bytes));
    }
}

// Standard output sent to a file: the bitmap goes after what the file holds before it, and what
// comes next goes after the bitmap. The picture's own file and a pipe get the same bytes.
TEST(PngToBitmap, ADescriptorGetsTheSameFileAtItsPlaceOrInOrder) {
    TempDir dir;
    const std::vector<std::uint8_t> png =
        makePng({"rgb", 2, 8}, 500, 500, 7, true); // past any read-ahead
    writeFile(dir.path("in.png"), png);
    const auto text = randomText(30, 8);
    const std::span<const std::uint8_t> bytes(text.data(), text.size());
    const std::vector<std::uint8_t> expected = heldWhole(png, bytes);
    NullProgress none;

    const int fd = ::open(dir.path("stdout").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writableAtOffsets(fd));
    ASSERT_EQ(::write(fd, "before", 6), 6);
    AnyPicture toFile(dir.path("in.png"));
    hideText(toFile, "-", fd, PictureFormat::Bmp, bytes, none);
    ASSERT_EQ(::write(fd, "after", 5), 5);
    ::close(fd);
    std::vector<std::uint8_t> around = {'b', 'e', 'f', 'o', 'r', 'e'};
    around.insert(around.end(), expected.begin(), expected.end());
    around.insert(around.end(), {'a', 'f', 't', 'e', 'r'});
    EXPECT_EQ(readFile(dir.path("stdout")), around);

    // The picture's own file given open (1<> in a shell): read whole before it is written.
    const int own = ::open(dir.path("in.png").c_str(), O_RDWR);
    ASSERT_GE(own, 0);
    AnyPicture toItself(dir.path("in.png"));
    hideText(toItself, "-", own, PictureFormat::Bmp, bytes, none);
    ::close(own);
    const std::vector<std::uint8_t> itself = readFile(dir.path("in.png"));
    ASSERT_GE(itself.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), itself.begin()));

    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_FALSE(writableAtOffsets(ends[1]));
    std::vector<std::uint8_t> got;
    std::thread reader([&] {
        std::uint8_t buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            got.insert(got.end(), buffer, buffer + n);
    });
    writeFile(dir.path("in.png"), png);
    AnyPicture toPipe(dir.path("in.png"));
    hideText(toPipe, "-", ends[1], PictureFormat::Bmp, bytes, none);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(got, expected);
}
