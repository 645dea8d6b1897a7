// Reading and writing plain 24-bit bitmap files, and the safe replace of a file on save.
#include "BmpFile.h"
#include "support/Bmp24.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace mirovant;
namespace fs = std::filesystem;

namespace {

using FileBytes = test::Bytes;

// Stores v little-endian at byte offset at, lowest byte first, as BMP header fields are laid out.
// The vector must already hold at+4 bytes, because indexing does not grow it.
void put32(FileBytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit file written independently of the code under test: rows padded to 4 with the byte
// 0xEE (readers must not keep it), biSizeImage left 0, stored bottom-up, or top-down with a
// negative height. channel(x, y, c) (y from the top) gives blue, green, red from the seed.
std::uint8_t channel(int x, int y, int c, unsigned seed) {
    // Each value mixes position, channel index and seed, so a swapped channel, a mirrored row or a
    // shifted column changes some byte. The sum is cut to its low 8 bits.
    return static_cast<std::uint8_t>((x * 7 + y * 31 + c * 101 + seed * 13) ^ (x * y));
}

// Wraps the support writer with fixed choices: 0xEE padding, a yPelsPerMeter of 1417 that the
// reader must pass through, and the image-size field left unset. That last one makes the reader
// work out the pixel size from width, height and depth.
FileBytes makeBmp24(int w, int h, unsigned seed, bool topDown = false) {
    return test::makeBmp24(
        {.width = w,
         .height = h,
         .topDown = topDown,
         .padding = 0xEE,
         .yPelsPerMeter = 1417,
         .imageSizeField = false,
         .pixel = [seed](int x, int y, int c) { return channel(x, y, c, seed); }});
}

// Rows are addressed from the top and hold blue, green, red per pixel, so byte 3*x+c of row y must
// equal channel(x, y, c). Every byte from 3*w up to the stride must be 0, which proves the file's
// 0xEE padding was not copied into the Bitmap.
void expectPixelsOf(const Bitmap& b, int w, int h, unsigned seed) {
    ASSERT_EQ(b.width(), w);
    ASSERT_EQ(b.height(), h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(b.row(y)[3 * x + c], channel(x, y, c, seed));
        for (std::size_t p = 3 * std::size_t(w); p < b.stride(); ++p) ASSERT_EQ(b.row(y)[p], 0);
    }
}

// Declared ahead so that errorBothWays can call them; their definitions follow the fixture.
FileErrc readError(const std::string& path);
FileErrc decodeError(const FileBytes& file);

// A scratch folder per test, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return scratch.path(name); }
    void writeFile(const std::string& name, const FileBytes& bytes) const {
        test::writeFile(path(name), bytes);
    }
    FileBytes readFile(const std::string& name) const { return test::readFile(path(name)); }
    // The error a broken file gives, which must be the same from disk and from memory.
    FileErrc errorBothWays(const FileBytes& file) const {
        // The same bytes go to disk and to decodeBitmap, and the two error codes must match. The
        // code from the disk read is the one handed back to the caller.
        writeFile("broken.bmp", file);
        const FileErrc fromFile = readError(path("broken.bmp"));
        EXPECT_EQ(fromFile, decodeError(file));
        return fromFile;
    }
    std::size_t entries() const { return scratch.entries(); }
    // scratch is declared before dir, so it is built first and dir can bind to its root. Swapping
    // the two declarations would bind dir to an object not yet constructed.
    test::TempDir scratch;
    const fs::path& dir = scratch.root();
};

// Returns the code of the FileError that readBitmapFile throws. When nothing is thrown, the test
// is marked failed and TextTooLarge is returned, a code no case here expects, so the caller's
// comparison fails as well.
FileErrc readError(const std::string& path) {
    try {
        readBitmapFile(path);
    } catch (const FileError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no error for " << path;
    return FileErrc::TextTooLarge;
}

// Same as readError, but for the in-memory decoder.
FileErrc decodeError(const FileBytes& file) {
    try {
        decodeBitmap(file);
    } catch (const FileError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no error";
    return FileErrc::TextTooLarge;
}

} // namespace

using BmpFile24 = ScratchFolder;

// Widths 1 to 5 give rows of 3, 6, 9, 12 and 15 pixel bytes, which need 1, 2, 3, 0 and 1 padding
// bytes, so every remainder mod 4 is read. Each size gets its own seed w*10+h, for example 21 for
// 2x1.
TEST_F(BmpFile24, ReadsEveryPaddingRemainderBothRowOrders) {
    for (int w = 1; w <= 5; ++w) {
        for (int h : {1, 2, 3}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) +
                             (topDown ? " top-down" : ""));
                const FileBytes file = makeBmp24(w, h, unsigned(w * 10 + h), topDown);
                writeFile("in.bmp", file);
                const Bitmap fromFile = readBitmapFile(path("in.bmp"));
                expectPixelsOf(fromFile, w, h, unsigned(w * 10 + h));
                // The wrapper passes only yPelsPerMeter; both resolution fields must be copied
                // from the file into the Bitmap.
                EXPECT_EQ(fromFile.resolution.xPelsPerMeter, 2835);
                EXPECT_EQ(fromFile.resolution.yPelsPerMeter, 1417);
                expectPixelsOf(decodeBitmap(file), w, h, unsigned(w * 10 + h));
            }
        }
    }
}

TEST_F(BmpFile24, WritesTheDocumentedFileAndReadsItBack) {
    for (int w = 1; w <= 4; ++w) {
        for (int h : {1, 3}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            // The picture comes from a generated file and is written back, so the result can be
            // compared byte for byte with that same file.
            Bitmap picture = decodeBitmap(makeBmp24(w, h, 5));
            writeBitmapFile(path("out.bmp"), picture);
            const FileBytes written = readFile("out.bmp");
            // The expected file is the independent writer's bottom-up file with zero padding.
            FileBytes want = makeBmp24(w, h, 5);
            // Written rows lie picture.stride() bytes apart. For w=1 that is 3 pixel bytes plus 1
            // padding byte, so byte 54+4r+3 of each row is set to 0.
            const std::size_t stride = picture.stride();
            for (int r = 0; r < h; ++r)
                for (std::size_t p = 3 * std::size_t(w); p < stride; ++p)
                    want[54 + r * stride + p] = 0;
            // The writer fills the image-size field, which the generated file left 0, with stride
            // times height: for w=1 and h=3 that is 4*3 = 12.
            put32(want, 34, static_cast<std::uint32_t>(stride * h));
            // Comparing whole vectors also checks the 54 header bytes, including the resolution
            // carried over from the decoded file.
            EXPECT_EQ(written, want);
            expectPixelsOf(readBitmapFile(path("out.bmp")), w, h, 5);
        }
    }
}

// A zero-byte file is not an error: both the file reader and the in-memory decoder give a 0x0
// picture.
TEST_F(BmpFile24, EmptyFileIsTheEmptyPicture) {
    writeFile("empty.bmp", {});
    const Bitmap b = readBitmapFile(path("empty.bmp"));
    EXPECT_EQ(b.width(), 0);
    EXPECT_EQ(b.height(), 0);
    EXPECT_TRUE(decodeBitmap({}).empty());
}

// A missing file gives CannotOpen with the path in the message. A directory and a named pipe must
// be refused with the same code instead of being read.
TEST_F(BmpFile24, OpenFailuresNameThePath) {
    const std::string missing = path("missing.bmp");
    try {
        readBitmapFile(missing);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileErrc::CannotOpen);
        EXPECT_EQ(std::string(e.what()), "Cannot open file " + missing);
    }
    EXPECT_EQ(readError(dir.string()), FileErrc::CannotOpen);
    // The pipe is made in the scratch folder with mode 0600. A result other than 0 stops the test,
    // since the check after it would then prove nothing.
    ASSERT_EQ(::mkfifo(path("pipe.bmp").c_str(), 0600), 0);
    EXPECT_EQ(readError(path("pipe.bmp")), FileErrc::CannotOpen);
}

// One field broken per row, each with the error it must give.
struct Broken {
    const char* name;
    // Byte offset of the field in the 54-byte headers, for example 18 for the width, 22 for the
    // height and 28 for the bit depth.
    std::size_t offset;
    std::uint32_t value;
    int bytes; // 1, 2 or 4 little-endian bytes written at offset
    FileErrc want;
};

TEST_F(BmpFile24, EachBrokenFieldGivesItsError) {
    // Each row patches one field of an otherwise good 3x4 file. Height 5 asks for 5 rows of 12
    // bytes (9 pixel bytes padded), 60 in all, while the file holds 48, so it is a read past the
    // end. Width 0x7FFFFFFF times height 4 exceeds 2^31-1 pixels and is refused as not a bitmap
    // rather than as a short file. Offset 20 points into the 54 header bytes.
    const Broken table[] = {
        {"not BM", 0, 'X', 1, FileErrc::NotBitmap},
        {"planes 0", 26, 0, 2, FileErrc::NotBitmap},
        {"planes 2", 26, 2, 2, FileErrc::NotBitmap},
        {"header size 41", 14, 41, 4, FileErrc::NotBitmap},
        {"depth 23", 28, 23, 2, FileErrc::NotBitmap},
        {"depth 0", 28, 0, 2, FileErrc::NotBitmap},
        {"compression JPEG", 30, 4, 4, FileErrc::NotBitmap},
        {"compression PNG", 30, 5, 4, FileErrc::NotBitmap},
        {"compression RLE8 at 24 bits", 30, 1, 4, FileErrc::NotBitmap},
        {"width 0", 18, 0, 4, FileErrc::NotBitmap},
        {"width negative", 18, 0xFFFFFFFF, 4, FileErrc::NotBitmap},
        {"height 0", 22, 0, 4, FileErrc::NotBitmap},
        {"height INT32_MIN", 22, 0x80000000, 4, FileErrc::NotBitmap},
        {"more than 2^31-1 pixels", 18, 0x7FFFFFFF, 4, FileErrc::NotBitmap},
        {"pixels claimed past the end", 22, 5, 4, FileErrc::ReadPastEnd},
        {"pixel offset past the end", 10, 0x7FFFFFFF, 4, FileErrc::ReadPastEnd},
        {"pixel offset inside the headers", 10, 20, 4, FileErrc::NotBitmap},
    };
    for (const Broken& row : table) {
        SCOPED_TRACE(row.name);
        FileBytes file = makeBmp24(3, 4, 1);
        // Writes only the low row.bytes bytes of value, little-endian, so a 2-byte field such as
        // planes at 26 leaves the bytes after it untouched.
        for (int i = 0; i < row.bytes; ++i)
            file[row.offset + i] = std::uint8_t(row.value >> (8 * i));
        EXPECT_EQ(errorBothWays(file), row.want);
    }
}

TEST_F(BmpFile24, ShortFilesAreReadErrors) {
    const FileBytes file = makeBmp24(3, 4, 1);
    // Cuts a valid 3x4 file (54 header bytes plus 4 rows of 12, 102 in all) on both sides of each
    // boundary: 14 ends the file header, 18 the header-size field, 54 the info header, and 101 is
    // one byte short. Every cut, and even a lone 'X', must count as reading past the end, not as a
    // wrong format.
    for (std::size_t size : {1, 2, 13, 14, 17, 18, 53, 54, 55, 54 + 12 * 4 - 1}) {
        SCOPED_TRACE(size);
        FileBytes cut(file.begin(), file.begin() + std::ptrdiff_t(size));
        EXPECT_EQ(errorBothWays(cut), FileErrc::ReadPastEnd);
    }
    EXPECT_EQ(errorBothWays({'X'}), FileErrc::ReadPastEnd);
}

TEST_F(BmpFile24, HugeClaimInATinyFileIsRefusedWithoutAllocating) {
    // 60 bytes claiming 46340 x 46340 (under the pixel limit): refused by the file's length.
    FileBytes file = makeBmp24(1, 1, 0);
    file.resize(60);
    // 46340 squared is 2,147,395,600, just under 2^31-1, so this size passes the pixel limit. Its
    // rows of 139020 bytes need about 6.4e9 bytes while the file holds 60, so only a comparison
    // with the file's length can refuse it.
    put32(file, 18, 46340), put32(file, 22, 46340);
    EXPECT_EQ(errorBothWays(file), FileErrc::ReadPastEnd);
    // 60000 squared is 3.6e9, over the pixel limit, so this claim is refused as not a bitmap
    // before its length matters.
    put32(file, 18, 60000), put32(file, 22, 60000);
    EXPECT_EQ(errorBothWays(file), FileErrc::NotBitmap);
}

// Failing one system call of the replace, so that the old file's survival can be checked even
// when the tests run as root (who may write into read-only folders).
struct FailingCalls : FileCalls {
    // Names the one call that fails; every other call is forwarded to the base FileCalls.
    enum class Step { Write, ShortWrites, Fsync, Close, Rename } failing;
    explicit FailingCalls(Step s) : failing(s) {}
    ssize_t write(int fd, const void* data, std::size_t size) const override {
        // The comma expression sets errno to ENOSPC and returns -1, as a failing write does.
        if (failing == Step::Write) return errno = ENOSPC, -1;
        // Short writes are legal and must simply be continued.
        if (failing == Step::ShortWrites)
            return FileCalls::write(fd, data, std::min<std::size_t>(size, 7));
        return FileCalls::write(fd, data, size);
    }
    int fsync(int fd) const override {
        return failing == Step::Fsync ? (errno = EIO, -1) : FileCalls::fsync(fd);
    }
    int close(int fd) const override {
        // The descriptor is really closed before the failure is reported, so a failed close leaves
        // no open file behind.
        const int r = FileCalls::close(fd);
        return failing == Step::Close ? (errno = EIO, -1) : r;
    }
    int rename(const char* a, const char* b) const override {
        // A refused rename leaves both names as they were, so the writer itself must remove its
        // temporary file for entries() to stay 1.
        return failing == Step::Rename ? (errno = EXDEV, -1) : FileCalls::rename(a, b);
    }
};

using SafeSave = ScratchFolder;

TEST_F(SafeSave, AFailedStepLeavesTheOldFileAndNoTemporary) {
    const Bitmap picture = decodeBitmap(makeBmp24(4, 3, 9));
    const FileBytes old = {'o', 'l', 'd'};
    using Step = FailingCalls::Step;
    // For each failing step, the save must throw WriteFailed with the stream message, keep the
    // 3-byte old file unchanged and leave it as the folder's only entry. The trace prints the
    // step's number: Write 0, Fsync 2, Close 3, Rename 4.
    for (Step step : {Step::Write, Step::Fsync, Step::Close, Step::Rename}) {
        SCOPED_TRACE(int(step));
        writeFile("target.bmp", old);
        try {
            writeBitmapFile(path("target.bmp"), picture, FailingCalls(step));
            FAIL() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), FileErrc::WriteFailed);
            EXPECT_STREQ(e.what(), "Stream write error");
        }
        EXPECT_EQ(readFile("target.bmp"), old);
        EXPECT_EQ(entries(), 1u);
    }
    // Short writes are not a failure: the save completes and still leaves just the one file.
    writeBitmapFile(path("target.bmp"), picture, FailingCalls(Step::ShortWrites));
    expectPixelsOf(readBitmapFile(path("target.bmp")), 4, 3, 9);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeSave, MissingFolderCannotBeCreated) {
    // Folders that do not exist are not made; the message carries the full target path.
    const std::string target = path("no/such/folder/x.bmp");
    try {
        writeBitmapFile(target, decodeBitmap(makeBmp24(1, 1, 0)));
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileErrc::CannotCreate);
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + target);
    }
}

TEST_F(SafeSave, EmptyPictureIsRefusedAndTouchesNothing) {
    writeFile("target.bmp", {'o', 'l', 'd'});
    try {
        // An empty Bitmap is refused before anything is written: the old file keeps its three
        // bytes and no temporary is left.
        writeBitmapFile(path("target.bmp"), Bitmap{});
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), FileErrc::CannotCreate);
    }
    EXPECT_EQ(readFile("target.bmp"), (FileBytes{'o', 'l', 'd'}));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeSave, KeepsPermissionsGivesNewFilesTheUmaskAndFollowsLinks) {
    const Bitmap picture = decodeBitmap(makeBmp24(2, 2, 3));
    // With umask 022, a new file gets 0666 & ~022 = 0644, while an existing file's 0640 must
    // survive the replace. The old mask is restored right after the saves.
    const mode_t oldMask = ::umask(022);
    writeBitmapFile(path("new.bmp"), picture);
    writeFile("kept.bmp", {'o'});
    ::chmod(path("kept.bmp").c_str(), 0640);
    writeBitmapFile(path("kept.bmp"), picture);
    ::umask(oldMask);
    EXPECT_EQ(fs::status(path("new.bmp")).permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(path("kept.bmp")).permissions(), fs::perms(0640));

    fs::create_directory(dir / "real");
    writeFile("real/file.bmp", {'o'});
    // The relative link target resolves from the link's own folder, so link.bmp leads to
    // real/file.bmp. Saving through it must rewrite that file, keep the link a link and leave real
    // with one entry, so no temporary stays beside the real file.
    fs::create_symlink("real/file.bmp", dir / "link.bmp");
    writeBitmapFile(path("link.bmp"), picture);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    expectPixelsOf(readBitmapFile(path("real/file.bmp")), 2, 2, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1);

    // A read-only file is not replaced behind the user's back (root may write anything).
    if (::geteuid() != 0) {
        ::chmod(path("kept.bmp").c_str(), 0444);
        // Only checked when not root, because root's writes succeed whatever the mode.
        EXPECT_THROW(writeBitmapFile(path("kept.bmp"), picture), FileError);
    }
}

TEST_F(SafeSave, AFolderInThePlaceOfTheTargetIsNotReplaced) {
    fs::create_directory(dir / "sub");
    const Bitmap picture = decodeBitmap(makeBmp24(1, 1, 0));
    // A folder, the same folder with a trailing slash and an empty path are all refused with
    // CannotCreate. Afterwards sub must still be a folder and the scratch folder's only entry.
    for (const std::string& target : {path("sub"), path("sub/"), std::string()}) {
        try {
            writeBitmapFile(target, picture);
            ADD_FAILURE() << "written: " << target;
        } catch (const FileError& e) {
            EXPECT_EQ(e.code(), FileErrc::CannotCreate) << target;
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(entries(), 1u);
}
