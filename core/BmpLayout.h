#pragma once
// The headers of a bitmap file, read and checked before any pixel memory is taken.
//
// Accepted: "BM" files with an information header of 12 (OS/2 1.x core header), 40, 52, 56, 64
// (OS/2 2.x), 108 or 124 bytes; 1, 2, 4 and 8 bits with a palette, 8-bit RLE8 and 4-bit RLE4,
// 16 and 32 bits (plain or with bit-field masks, also the 4-mask variant, compression 6), and
// plain 24 bits. Negative heights (rows stored top-down) are taken for every encoding.
// Everything else is refused. Fields that cannot hurt when they lie (bfSize, biSizeImage) are
// not looked at; the resolution is kept as it stands.

#include "Bitmap.h"

#include <array>
#include <cstdint>
#include <span>

namespace mirovant {

enum class BmpEncoding { Plain24, Palette, Rle8, Rle4, BitFields };

struct BmpLayout {
    int width = 0;
    int height = 0;       // always positive
    bool topDown = false; // the first stored row is the top row
    int bitCount = 0;
    BmpEncoding encoding = BmpEncoding::Plain24;
    std::array<std::uint32_t, 3> masks{}; // red, green, blue (BitFields only)
    std::uint64_t paletteOffset = 0;
    std::uint32_t paletteCount = 0; // entries to read; indices at or past it are black
    std::uint32_t paletteEntrySize = 4;
    std::uint64_t pixelOffset = 0;
    std::uint64_t rowBytes = 0;   // one stored row with its padding (uncompressed encodings)
    std::uint64_t pixelBytes = 0; // bytes the pixel decoder may read from pixelOffset on
    Resolution resolution;
};

// The largest picture taken, in pixels: a signed 32-bit count stays meaningful.
inline constexpr std::uint64_t kMaxPixels = 0x7FFFFFFF;

// RLE data is taken only when the file can plausibly hold the picture: at most this many pixels
// per byte of compressed data (a two-byte run paints at most 255 pixels), plus a small picture
// for free. This bounds the memory a short file can make us take.
inline constexpr std::uint64_t kRlePixelsPerByte = 128;
inline constexpr std::uint64_t kRleFreePixels = 65536;

// Bytes of the file's start that parseBmpLayout may look at (headers and bit-field masks).
inline constexpr std::size_t kBmpHeadBytes = 14 + 124 + 16;

// Reads and checks the headers. head is the start of the file (kBmpHeadBytes, or the whole file
// when shorter); fileSize is the file's real length. On return the palette and pixel data are
// proven to lie inside the file and the picture within the limits above.
// Throws FileError: NotBitmap, ReadPastEnd.
BmpLayout parseBmpLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize);

} // namespace mirovant
