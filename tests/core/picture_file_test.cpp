// Hiding in and reading from bitmap files row by row: the file written must be the one the
// whole-picture road (read, embed, write) gives, byte for byte, with the same progress.
#include "BmpFile.h"
#include "FileError.h"
#include "Message.h"
#include "PictureFile.h"
#include "support/Bmp24.h"
#include "support/ProgressRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

using FileBytes = test::Bytes;

// A 24-bit file of noise, written without the code under test: padding and the gap before the
// pixel data are 0xEE (the writer must not carry them over).
FileBytes makeBmp24(int w, int h, unsigned seed, bool topDown, std::size_t gap = 0) {
    return test::makeBmp24({.width = w,
                            .height = h,
                            .seed = seed,
                            .topDown = topDown,
                            .padding = 0xEE,
                            .gap = gap,
                            .yPelsPerMeter = 1417,
                            .imageSizeField = false});
}

using RecordedProgress = test::ProgressRecorder;

class BmpStream : public testing::Test {
protected:
    std::string path(const std::string& name) const { return scratch.path(name); }
    std::size_t entries() const { return scratch.entries(); }
    void writeFile(const std::string& name, const FileBytes& bytes) const {
        test::writeFile(path(name), bytes);
    }
    FileBytes readFile(const std::string& name) const { return test::readFile(path(name)); }
    test::TempDir scratch;
};

FileBytes textOf(std::size_t n) {
    FileBytes text(n);
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<std::uint8_t>('a' + i % 26);
    return text;
}

TEST_F(BmpStream, WritesTheFileTheWholePictureRoadWrites) {
    const struct {
        int w, h;
        bool topDown;
        std::size_t text;
        std::size_t gap;
        bool inPlace;
    } cases[] = {
        // every row padding, both row orders, a message in the first rows only
        {1, 60, false, 3, 0, false},
        {2, 40, false, 5, 0, false},
        {3, 30, false, 4, 0, false},
        {4, 30, false, 6, 0, false},
        {1, 60, true, 3, 0, false},
        {2, 40, true, 5, 0, false},
        {3, 30, true, 4, 0, false},
        {4, 30, true, 6, 0, false},
        // the stream runs into the green and the red planes: every row is written
        {8, 8, false, 10, 0, false},
        {8, 8, true, 10, 0, false},
        {7, 5, false, 7, 0, false},
        {5, 7, true, 7, 0, false},
        // pixel data after a gap, many rows left alone (more than one copy chunk), in place
        {401, 900, false, 20, 6, false},
        {401, 900, true, 20, 6, false},
        {64, 50, false, 30, 2, true},
        {65, 50, true, 30, 0, true},
        {16, 16, false, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.topDown ? " top-down" : "")
                                        << " text " << c.text << (c.inPlace ? " in place" : ""));
        writeFile("in.bmp", makeBmp24(c.w, c.h, unsigned(c.w * 100 + c.h), c.topDown, c.gap));
        const FileBytes text = textOf(c.text);

        Bitmap whole = readBitmapFile(path("in.bmp"));
        RecordedProgress wholeProgress;
        ASSERT_TRUE(embedMessage(text, whole.pixels(), wholeProgress));
        writeBitmapFile(path("want.bmp"), whole);

        const std::string out = path(c.inPlace ? "in.bmp" : "out.bmp");
        RecordedProgress streamProgress;
        {
            PictureFile picture(path("in.bmp"));
            ASSERT_TRUE(picture.streamed());
            EXPECT_EQ(hideInBitmapFile(picture, out, text, streamProgress), HideResult::Hidden);
        }
        EXPECT_EQ(readFile(c.inPlace ? "in.bmp" : "out.bmp"), readFile("want.bmp"));
        EXPECT_EQ(streamProgress.calls, wholeProgress.calls);

        RecordedProgress readProgress, wantProgress;
        PictureFile written(out);
        const auto read = readHiddenText(written, readProgress);
        const auto want = extractMessage(readBitmapFile(out).pixels(), wantProgress);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(FileBytes(read->begin(), read->end()), text);
        EXPECT_EQ(readProgress.calls, wantProgress.calls);
        fs::remove(path("out.bmp")), fs::remove(path("want.bmp"));
    }
}

TEST_F(BmpStream, WrittenInPlaceOntoItselfNoRowIsReadAfterBeingOverwritten) {
    // A second hard link makes the save write into the picture's own file; top-down rows are
    // copied from its end to its start, and a gap moves every row.
    const struct {
        int w, h;
        bool topDown;
        std::size_t gap;
    } cases[] = {{64, 50, false, 0}, {65, 50, false, 6}, {65, 50, true, 0}, {401, 900, true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.topDown ? " top-down" : ""));
        writeFile("in.bmp", makeBmp24(c.w, c.h, unsigned(c.w + c.h), c.topDown, c.gap));
        fs::remove(path("link.bmp"));
        fs::create_hard_link(path("in.bmp"), path("link.bmp"));
        const FileBytes text = textOf(30);
        Bitmap whole = readBitmapFile(path("in.bmp"));
        NullProgress progress;
        ASSERT_TRUE(embedMessage(text, whole.pixels(), progress));
        writeBitmapFile(path("want.bmp"), whole);
        {
            PictureFile picture(path("in.bmp"));
            hideInBitmapFile(picture, path("in.bmp"), text, progress);
        }
        EXPECT_EQ(readFile("link.bmp"), readFile("want.bmp"));
        EXPECT_EQ(readFile("in.bmp"), readFile("want.bmp"));
    }
}

TEST_F(BmpStream, RefusesATextTooLongBeforeWritingAnything) {
    writeFile("in.bmp", makeBmp24(7, 5, 1, false)); // holds 7 bytes
    const FileBytes before = readFile("in.bmp");
    PictureFile picture(path("in.bmp"));
    RecordedProgress progress;
    EXPECT_EQ(hideInBitmapFile(picture, path("in.bmp"), textOf(8), progress), HideResult::TooLong);
    EXPECT_TRUE(progress.calls.empty());
    EXPECT_EQ(readFile("in.bmp"), before);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(BmpStream, FindsNoTextWhereThereIsNone) {
    writeFile("in.bmp", makeBmp24(40, 30, 2, true));
    NullProgress progress;
    PictureFile picture(path("in.bmp"));
    EXPECT_FALSE(readHiddenText(picture, progress).has_value());
    writeFile("tiny.bmp", makeBmp24(3, 5, 2, false)); // 15 pixels: no room for the marker
    PictureFile tiny(path("tiny.bmp"));
    EXPECT_FALSE(readHiddenText(tiny, progress).has_value());
}

// The system calls of a replace, with copy_file_range refused or a write failing.
struct CopyCalls : FileCalls {
    enum class Mode { Refuse, FailWrite } mode;
    mutable int copies = 0;
    explicit CopyCalls(Mode m) : mode(m) {}
    ssize_t copy_file_range(int, off_t*, int, off_t*, std::size_t, unsigned) const override {
        ++copies;
        return errno = EXDEV, -1;
    }
    ssize_t write(int fd, const void* data, std::size_t size) const override {
        if (mode == Mode::FailWrite && size > 1000) return errno = ENOSPC, -1;
        return FileCalls::write(fd, data, size);
    }
};

TEST_F(BmpStream, CopiesByHandWhenTheKernelRefusesAndKeepsTheTargetWhenAWriteFails) {
    const FileBytes input = makeBmp24(400, 300, 3, false); // no padding: the rows are copied
    writeFile("in.bmp", input);
    const FileBytes text = textOf(50);
    Bitmap whole = readBitmapFile(path("in.bmp"));
    NullProgress progress;
    ASSERT_TRUE(embedMessage(text, whole.pixels(), progress));
    writeBitmapFile(path("want.bmp"), whole);

    const CopyCalls refusing(CopyCalls::Mode::Refuse);
    {
        PictureFile picture(path("in.bmp"));
        hideInBitmapFile(picture, path("out.bmp"), text, progress, refusing);
    }
    EXPECT_EQ(refusing.copies, 1); // refused once, then by hand
    EXPECT_EQ(readFile("out.bmp"), readFile("want.bmp"));

    const CopyCalls failing(CopyCalls::Mode::FailWrite);
    PictureFile picture(path("in.bmp"));
    try {
        hideInBitmapFile(picture, path("in.bmp"), text, progress, failing);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileErrc::WriteFailed);
    }
    EXPECT_EQ(readFile("in.bmp"), input);
    EXPECT_EQ(entries(), 3u); // in, want, out: no temporary file left
}

} // namespace

// The check after a save: the text is found only in the intact file written for the picture.
TEST_F(BmpStream, SavedFileCarriesTheTextOnlyWhenIntact) {
    Bitmap bitmap(9, 7);
    std::fill(bitmap.data(), bitmap.data() + bitmap.dataSize(), 0x5A);
    NullProgress quiet;
    const FileBytes hi = {'h', 'i'}, ho = {'h', 'o'};
    ASSERT_TRUE(embedMessage(hi, bitmap.pixels(), quiet));
    writeBitmapFile(path("s.bmp"), bitmap);
    EXPECT_TRUE(fileCarriesText(path("s.bmp"), bitmap, hi));
    EXPECT_FALSE(fileCarriesText(path("s.bmp"), bitmap, ho));
    EXPECT_FALSE(fileCarriesText(path("s.bmp"), bitmap, FileBytes{'h'}));
    EXPECT_FALSE(fileCarriesText(path("missing.bmp"), bitmap, hi));
    EXPECT_FALSE(fileCarriesText(path("s.bmp"), Bitmap{}, {}));

    FileBytes bytes = readFile("s.bmp");
    const FileBytes intact = bytes;
    bytes[54 + 6 * bitmap.stride() + 3 * 3] ^= 1; // the blue bit of the top row's fourth pixel
    writeFile("s.bmp", bytes);
    EXPECT_FALSE(fileCarriesText(path("s.bmp"), bitmap, hi));
    bytes = intact;
    bytes[38] ^= 1; // another resolution: not the file written for this picture
    writeFile("s.bmp", bytes);
    EXPECT_FALSE(fileCarriesText(path("s.bmp"), bitmap, hi));
    bytes = intact;
    bytes.pop_back();
    writeFile("s.bmp", bytes);
    EXPECT_FALSE(fileCarriesText(path("s.bmp"), bitmap, hi));
}
