// Decoding the bitmap variants other programs write: palettes, RLE, 16 and 32 bits, other
// headers. Files are built here field by field, so each test shows the rule it checks.
#include "BmpFile.h"
#include "Message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace mirovant;

namespace {

using FileBytes = std::vector<std::uint8_t>;

void put(FileBytes& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct FileShape {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> masks; // inside headers of 52+ bytes, else after the header
    FileBytes palette;                // raw entries as stored
    FileBytes pixels;                 // as stored, rows padded by the caller
};

FileBytes build(const FileShape& s) {
    const bool masksInside = s.headerSize >= 52;
    const std::size_t masksAfter = masksInside ? 0 : s.masks.size() * 4;
    const std::size_t offset = 14 + s.headerSize + masksAfter + s.palette.size();
    FileBytes f(offset, 0);
    f[0] = 'B', f[1] = 'M';
    put(f, 10, static_cast<std::uint32_t>(offset), 4);
    put(f, 14, s.headerSize, 4);
    if (s.headerSize == 12) {
        put(f, 18, static_cast<std::uint32_t>(s.width), 2),
            put(f, 20, static_cast<std::uint32_t>(s.height), 2);
        put(f, 22, 1, 2), put(f, 24, s.bits, 2);
    } else if (s.headerSize < 40) { // OS/2 2.x may cut its header short
        put(f, 18, static_cast<std::uint32_t>(s.width), 4),
            put(f, 22, static_cast<std::uint32_t>(s.height), 4);
        put(f, 26, 1, 2), put(f, 28, s.bits, 2);
    } else {
        put(f, 18, static_cast<std::uint32_t>(s.width), 4),
            put(f, 22, static_cast<std::uint32_t>(s.height), 4);
        put(f, 26, 1, 2), put(f, 28, s.bits, 2);
        put(f, 30, s.compression, 4);
        put(f, 46, s.colorsUsed, 4);
    }
    const std::size_t masksAt = 14 + 40;
    for (std::size_t i = 0; i < s.masks.size(); ++i) put(f, masksAt + 4 * i, s.masks[i], 4);
    std::copy(s.palette.begin(), s.palette.end(),
              f.begin() + std::ptrdiff_t(offset - s.palette.size()));
    f.insert(f.end(), s.pixels.begin(), s.pixels.end());
    return f;
}

// Pixel (x, y from the top) as "RRGGBB" hex, to keep expectations readable.
std::string px(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.row(y) + 3 * x;
    char s[7];
    std::snprintf(s, sizeof s, "%02X%02X%02X", p[2], p[1], p[0]);
    return s;
}

std::string rowOf(const Bitmap& b, int y) {
    std::string out;
    for (int x = 0; x < b.width(); ++x) out += (x ? " " : "") + px(b, x, y);
    return out;
}

FileErrc errorOf(const FileBytes& file) {
    try {
        decodeBitmap(file);
    } catch (const FileError& e) {
        return e.code();
    }
    ADD_FAILURE() << "decoded";
    return FileErrc::TextTooLarge;
}

// A 4-entry palette (blue, green, red, 0 as stored): red, green, blue, white.
const FileBytes kPalette4 = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};

} // namespace

TEST(BmpDecode, PaletteDepthsReadPixelsFromTheTopBitDown) {
    struct Case {
        std::uint16_t bits;
        FileBytes row; // one stored row of 5 pixels, padded to 4 bytes
    };
    // Indices 0, 1, 2, 3, 1 at each depth (1 bit: 0, 1, 0, 1, 1).
    const Case cases[] = {
        {1, {0b01011000, 0, 0, 0}},
        {2, {0b00011011, 0b01000000, 0, 0}},
        {4, {0x01, 0x23, 0x10, 0}},
        {8, {0, 1, 2, 3, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        FileShape s;
        s.bits = c.bits, s.width = 5, s.palette = kPalette4, s.colorsUsed = 4, s.pixels = c.row;
        if (c.bits == 1) s.colorsUsed = 2, s.palette.resize(8);
        const Bitmap b = decodeBitmap(build(s));
        if (c.bits == 1)
            EXPECT_EQ(rowOf(b, 0), "FF0000 00FF00 FF0000 00FF00 00FF00");
        else
            EXPECT_EQ(rowOf(b, 0), "FF0000 00FF00 0000FF FFFFFF 00FF00");
    }
}

TEST(BmpDecode, IndicesPastThePaletteAreBlackAndRowsMayRunTopDown) {
    FileShape s;
    s.width = 3, s.height = -2, s.palette = kPalette4, s.colorsUsed = 2; // entries 2, 3 unused
    s.pixels = {1, 2, 255, 0, 0, 3, 1, 0};
    const Bitmap b = decodeBitmap(build(s));
    EXPECT_EQ(rowOf(b, 0), "00FF00 000000 000000");
    EXPECT_EQ(rowOf(b, 1), "FF0000 000000 00FF00");
}

TEST(BmpDecode, CoreHeaderHasThreeBytePaletteEntriesAndItsCountFromTheOffset) {
    FileShape s;
    s.headerSize = 12, s.width = 2, s.height = 2;
    s.palette = {0, 0, 255, 255, 0, 0}; // two entries: red, blue (room for no more)
    s.pixels = {0, 1, 0, 0, 1, 1, 0, 0};
    const Bitmap b = decodeBitmap(build(s));
    EXPECT_EQ(rowOf(b, 0), "0000FF 0000FF");
    EXPECT_EQ(rowOf(b, 1), "FF0000 0000FF");
}

TEST(BmpDecode, SmallChannelsAreWidenedByBitReplication) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint32_t pixel;
        const char* want;
    };
    const Case cases[] = {
        {"5-5-5 default", 16, 0, {}, (1u << 10) | (3u << 5) | 31u, "0818FF"},
        {"5-5-5 top bit ignored", 16, 0, {}, 0x8000u | (31u << 10), "FF0000"},
        {"5-6-5", 16, 3, {0xF800, 0x07E0, 0x001F}, (16u << 11) | (1u << 5) | 0u, "840400"},
        {"2-3-1", 16, 3, {0x0030, 0x000E, 0x0001}, (1u << 4) | (5u << 1) | 1u, "55B6FF"},
        {"32-bit default", 32, 0, {}, 0xAB123456, "123456"},
        {"32-bit blue-green-red order",
         32,
         3,
         {0x0000FF00, 0x00FF0000, 0xFF000000},
         0x12345678,
         "563412"},
        {"10-10-10",
         32,
         3,
         {0x3FF00000, 0x000FFC00, 0x000003FF},
         (0x3FFu << 20) | (0x200u << 10) | 3u,
         "FF8000"},
        {"alpha bit fields",
         32,
         6,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         0x80010203,
         "010203"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileShape s;
        s.bits = c.bits, s.compression = c.compression, s.masks = c.masks;
        s.pixels = {std::uint8_t(c.pixel), std::uint8_t(c.pixel >> 8), std::uint8_t(c.pixel >> 16),
                    std::uint8_t(c.pixel >> 24)};
        EXPECT_EQ(px(decodeBitmap(build(s)), 0, 0), c.want);
    }
}

TEST(BmpDecode, MasksInsideNewerHeadersAreUsed) {
    for (std::uint32_t header : {52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(header);
        FileShape s;
        s.headerSize = header, s.bits = 16, s.compression = 3, s.masks = {0xF800, 0x07E0, 0x001F};
        s.pixels = {0x1F, 0xF8, 0, 0}; // red and blue full, green 0
        EXPECT_EQ(px(decodeBitmap(build(s)), 0, 0), "FF00FF");
    }
}

TEST(BmpDecode, InconsistentMasksAreNotValid) {
    const std::vector<std::uint32_t> cases[] = {
        {0xF800, 0x07E0, 0},        // empty
        {0xF800, 0x0FE0, 0x001F},   // overlapping
        {0xF800, 0x07A0, 0x001F},   // broken run
        {0x1F0000, 0x07E0, 0x001F}, // outside a 16-bit pixel
    };
    for (const auto& masks : cases) {
        FileShape s;
        s.bits = 16, s.compression = 3, s.masks = masks, s.pixels = {0, 0, 0, 0};
        EXPECT_EQ(errorOf(build(s)), FileErrc::NotBitmap)
            << std::hex << masks[0] << " " << masks[1];
    }
}

TEST(BmpDecode, UnknownOrMismatchedFormatsAreNotValid) {
    struct Case {
        const char* name;
        std::uint32_t headerSize;
        std::uint16_t bits;
        std::uint32_t compression;
    };
    const Case cases[] = {
        {"RLE8 at 4 bits", 40, 4, 1},       {"RLE4 at 8 bits", 40, 8, 2},
        {"bit fields at 8 bits", 40, 8, 3}, {"OS/2 Huffman", 64, 1, 3},
        {"OS/2 RLE24", 64, 24, 4},          {"64 bits", 40, 64, 0},
        {"header of 16 bytes", 16, 8, 0},   {"compression 7", 40, 8, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileShape s;
        s.headerSize = c.headerSize, s.bits = c.bits, s.compression = c.compression;
        s.palette = kPalette4, s.pixels = FileBytes(64, 0);
        EXPECT_EQ(errorOf(build(s)), FileErrc::NotBitmap);
    }
}

TEST(BmpDecode, ShortHeadersMasksAndPixelsAreReadErrors) {
    FileShape s;
    s.bits = 16, s.compression = 3, s.masks = {0xF800, 0x07E0, 0x001F}, s.width = 3, s.height = 2;
    s.pixels = FileBytes(16, 0);
    const FileBytes file = build(s);
    for (std::size_t size : {20, 53, 60, 65, 66, 81}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(errorOf(FileBytes(file.begin(), file.begin() + std::ptrdiff_t(size))),
                  FileErrc::ReadPastEnd);
    }
}

// RLE8 stream: a run, an absolute run, a delta, end of line, a run too long for the row, an
// end-of-line, then a delta that leaves the picture. Unpainted pixels are palette entry 0.
TEST(BmpDecode, Rle8PaintsInsideThePictureOnly) {
    FileShape s;
    s.width = 4, s.height = 3, s.compression = 1, s.palette = kPalette4, s.colorsUsed = 4;
    s.pixels = {2, 1,             // row 0 (bottom): two green
                0, 3, 3, 2, 1, 0, // absolute: white, blue, green (+ pad)
                0, 0,             // end of line
                9, 2,             // row 1: blue run cut at the row's end
                0, 0,             // end of line
                0, 2, 1, 0,       // delta +1 x
                1, 3,             // row 2: one white at x = 1
                0, 2, 0, 5,       // delta past the last row: the rest is dropped
                1, 1};
    const Bitmap b = decodeBitmap(build(s));
    EXPECT_EQ(rowOf(b, 2), "00FF00 00FF00 FFFFFF 0000FF");
    EXPECT_EQ(rowOf(b, 1), "0000FF 0000FF 0000FF 0000FF");
    EXPECT_EQ(rowOf(b, 0), "FF0000 FFFFFF FF0000 FF0000");
}

TEST(BmpDecode, Rle4RunsAlternateNibblesAndCutCodesEndTheData) {
    FileShape s;
    s.width = 5, s.height = 2, s.bits = 4, s.compression = 2, s.palette = kPalette4,
    s.colorsUsed = 4;
    s.pixels = {5, 0x12,             // green blue green blue green
                0, 0,                // end of line
                0, 3,    0x31, 0x20, // absolute: white green blue
                0, 7,    0x11};      // absolute of 7 cut short: ignored
    const Bitmap b = decodeBitmap(build(s));
    EXPECT_EQ(rowOf(b, 1), "00FF00 0000FF 00FF00 0000FF 00FF00");
    EXPECT_EQ(rowOf(b, 0), "FFFFFF 00FF00 0000FF FF0000 FF0000");
}

TEST(BmpDecode, RlePictureMustBePlausibleForItsDataAndMayBeTopDown) {
    FileShape s;
    s.compression = 1, s.palette = kPalette4, s.colorsUsed = 4;
    s.pixels = {0, 1}; // end of bitmap at once: 2 bytes
    s.width = 1, s.height = 65536 + 256;
    EXPECT_EQ(decodeBitmap(build(s)).height(), 65536 + 256);
    s.height = 65536 + 257;
    EXPECT_EQ(errorOf(build(s)), FileErrc::ReadPastEnd);

    s.width = 2, s.height = -2, s.pixels = {1, 1, 0, 0, 2, 2, 0, 1};
    const Bitmap b = decodeBitmap(build(s));
    EXPECT_EQ(rowOf(b, 0), "00FF00 FF0000");
    EXPECT_EQ(rowOf(b, 1), "0000FF 0000FF");
}

// Memory the system refuses is reported as such (std::bad_alloc, which each face words). A child
// process runs under a small address space limit (sanitizer builds reserve huge address ranges, so
// the test is skipped there); the RLE file of end-of-line codes is plausible for a 10000 x 10000
// picture of 300 MB.
TEST(BmpDecode, RefusedMemoryIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not mix with AddressSanitizer";
#else
    FileShape s;
    s.width = 10000, s.height = 10000, s.compression = 1, s.palette = kPalette4, s.colorsUsed = 4;
    s.pixels.assign(800000, 0);
    const FileBytes file = build(s);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            decodeBitmap(file);
        } catch (const std::bad_alloc&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A text hidden in a picture read from a palette or 16-bit file survives saving: the file
// written is 24-bit and reads back to the same pixels and the same text.
TEST(BmpDecode, TextHiddenInAPaletteOr16BitPictureSurvivesSaving) {
    FileShape palette;
    palette.width = 8, palette.height = 8, palette.palette = kPalette4, palette.colorsUsed = 4;
    for (int i = 0; i < 64; ++i) palette.pixels.push_back(std::uint8_t(i % 4));
    FileShape high;
    high.width = 8, high.height = 8, high.bits = 16, high.compression = 3;
    high.masks = {0xF800, 0x07E0, 0x001F};
    for (int i = 0; i < 128; ++i) high.pixels.push_back(std::uint8_t(i * 37));

    const std::string path = (std::filesystem::temp_directory_path() /
                              ("mirovant-hidden-" + std::to_string(::getpid()) + ".bmp"))
                                 .string();
    const FileBytes text = {'Z', 'a', 0xBF, 0xF3, 0xB3, 'f'};
    NullProgress progress;
    for (const FileShape* shape : {&palette, &high}) {
        SCOPED_TRACE(shape->bits);
        Bitmap picture = decodeBitmap(build(*shape));
        ASSERT_TRUE(embedMessage(text, picture.pixels(), progress));
        writeBitmapFile(path, picture);
        Bitmap again = readBitmapFile(path);
        std::ifstream in(path, std::ios::binary);
        in.seekg(28);
        EXPECT_EQ(in.get(), 24); // written as 24 bits
        ASSERT_EQ(again.dataSize(), picture.dataSize());
        EXPECT_TRUE(std::equal(again.data(), again.data() + again.dataSize(), picture.data()));
        EXPECT_EQ(extractMessage(again.pixels(), progress), std::optional<FileBytes>(text));
    }
    std::filesystem::remove(path);
}
