/*
 * Checks a bitmap file's headers and turns them into a BmpLayout: the encoding, the picture size,
 * and where the palette and pixel data lie. parseBmpLayout reads the 14-byte file header, picks
 * the core or information header by its size, then sets encoding, size, masks, palette and pixel
 * extent in that order. Each step relies on earlier ones: setPalette needs the encoding and pixel
 * offset, and setPixelData needs the size and bit count. Every refusal throws a FileError tagged
 * with its BmpCheck: NotBitmap for bad values, ReadPastEnd when headers or pixel data are cut
 * short.
 */
#include "BmpLayout.h"

#include "FileError.h"

#include <algorithm>
#include <bit>

namespace mirovant {

namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

// The information header's fields, widened; the 12-byte core header fills only some of them.
struct InfoFields {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t colorsUsed = 0;
    Resolution resolution;
    std::array<std::uint32_t, 3> masks{};
    std::uint64_t masksAfterHeader = 0; // bytes of masks stored between header and palette
};

// The message is the one makeFileError gives for code, with the refusing check attached.
[[noreturn]] void fail(FileErrc code, BmpCheck check) {
    throw FileError(code, makeFileError(code).what(), 0, check);
}

[[noreturn]] void fail(BmpCheck check) {
    fail(FileErrc::NotBitmap, check);
}

std::uint32_t le16(const std::uint8_t* p) {
    return p[0] | (p[1] << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
// Width and height are signed, because a negative height marks a top-down file.
std::int32_t les32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(le32(p));
}

// head may hold only the start of the file, so a header running past it is ReadPastEnd rather than
// NotBitmap.
void need(std::span<const std::uint8_t> head, std::uint64_t bytes,
          BmpCheck check = BmpCheck::HeadersCut) {
    if (head.size() < bytes) fail(FileErrc::ReadPastEnd, check);
}

bool knownHeaderSize(std::uint32_t size) {
    switch (size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// The core header holds 16-bit unsigned sizes, so a core file is never top-down; compression stays
// kRgb and colorsUsed stays 0.
InfoFields coreFields(const std::uint8_t* info) {
    InfoFields f;
    f.headerSize = 12;
    f.width = le16(info + 4);
    f.height = le16(info + 6);
    f.planes = le16(info + 8);
    f.bitCount = le16(info + 10);
    return f;
}

// Masks come inside headers of 52 bytes and more, or as 12 (16 with alpha) bytes after a
// 40-byte header.
void readMasks(std::span<const std::uint8_t> head, InfoFields& f) {
    if (f.compression != kBitFields && f.compression != kAlphaBitFields) return;
    // Masks start right after the first 40 bytes of the information header, whether they belong to
    // a larger header or follow a 40-byte one.
    std::uint64_t at = kFileHeaderBytes + 40;
    if (f.headerSize == 40) {
        // With alpha a fourth mask is stored; only three are read, but all 16 bytes move the
        // palette's offset.
        f.masksAfterHeader = f.compression == kAlphaBitFields ? 16 : 12;
        // Headers of 52 bytes or more were already proven present by parseBmpLayout, which covers
        // the 12 mask bytes at offset 54.
        need(head, at + f.masksAfterHeader, BmpCheck::MasksCut);
    }
    for (auto& mask : f.masks) {
        mask = le32(head.data() + at);
        at += 4;
    }
}

InfoFields infoFields(std::span<const std::uint8_t> head, std::uint32_t headerSize) {
    const std::uint8_t* info = head.data() + kFileHeaderBytes;
    InfoFields f;
    f.headerSize = headerSize;
    f.width = les32(info + 4);
    f.height = les32(info + 8);
    f.planes = le16(info + 12);
    f.bitCount = le16(info + 14);
    f.compression = le32(info + 16);
    f.resolution = {les32(info + 24), les32(info + 28)};
    f.colorsUsed = le32(info + 32);
    // OS/2 2.x numbers its own compressions 3 (Huffman 1D) and 4 (RLE24): neither is taken.
    if (headerSize == 64 && f.compression >= kBitFields) fail(BmpCheck::Compression);
    readMasks(head, f);
    return f;
}

// Each compression is accepted with the listed bit counts only. RLE8 at 4 bits, for example, is
// refused, as is any compression value not listed.
BmpEncoding encodingOf(const InfoFields& f) {
    const std::uint32_t bits = f.bitCount;
    switch (f.compression) {
    case kRgb:
        if (bits == 1 || bits == 2 || bits == 4 || bits == 8) return BmpEncoding::Palette;
        if (bits == 24) return BmpEncoding::Plain24;
        if (bits == 16 || bits == 32) return BmpEncoding::BitFields;
        break;
    case kRle8:
        if (bits == 8) return BmpEncoding::Rle8;
        break;
    case kRle4:
        if (bits == 4) return BmpEncoding::Rle4;
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (bits == 16 || bits == 32) return BmpEncoding::BitFields;
        break;
    }
    fail(BmpCheck::Compression);
}

// Default masks for plain 16 bits (5-5-5, top bit unused) and 32 bits (8-8-8, top byte unused).
std::array<std::uint32_t, 3> defaultMasks(std::uint32_t bitCount) {
    if (bitCount == 16) return {0x7C00, 0x03E0, 0x001F};
    return {0xFF0000, 0x00FF00, 0x0000FF};
}

// Each mask one unbroken run of bits inside the pixel, none empty, none sharing a bit.
void checkMasks(const std::array<std::uint32_t, 3>& masks, std::uint32_t bitCount) {
    // bitCount is 16 or 32 here, so the shift stays below 64: this gives 0xFFFF or 0xFFFFFFFF.
    const std::uint64_t pixelBits = (std::uint64_t{1} << bitCount) - 1;
    std::uint32_t seen = 0;
    for (const std::uint32_t mask : masks) {
        if (mask == 0) fail(BmpCheck::Masks);
        if (mask > pixelBits) fail(BmpCheck::Masks);
        if ((mask & seen) != 0) fail(BmpCheck::Masks);
        const std::uint32_t run = mask >> std::countr_zero(mask);
        // Adding 1 clears every bit of run only when run is all ones from bit 0. For example 0x1F
        // & 0x20 is 0, but the broken 0x1D & 0x1E is not. The 64-bit add keeps 0xFFFFFFFF from
        // wrapping.
        if ((run & (run + std::uint64_t{1})) != 0) fail(BmpCheck::Masks);
        seen |= mask;
    }
}

void setSize(const InfoFields& f, BmpLayout& layout) {
    if (f.width < 1) fail(BmpCheck::Width);
    // INT32_MIN has no positive 32-bit counterpart, so it is refused alongside 0.
    if (f.height == 0 || f.height == INT32_MIN) fail(BmpCheck::Height);
    const std::int64_t height = f.height < 0 ? -f.height : f.height;
    // Width is below 2^31 and height at most 2^31, so the 64-bit product cannot overflow before
    // the comparison.
    if (static_cast<std::uint64_t>(f.width) * static_cast<std::uint64_t>(height) > kMaxPixels)
        fail(BmpCheck::TooManyPixels);
    layout.width = static_cast<int>(f.width);
    layout.height = static_cast<int>(height);
    layout.topDown = f.height < 0;
}

// The palette may not run into the pixel data: its count is capped by 2^bits, by the room
// before the pixel data, and a declared count of 0 means 2^bits.
void setPalette(const InfoFields& f, BmpLayout& layout) {
    // For example, a 40-byte header with bit-field masks puts the palette at 14 + 40 + 12 = 66.
    layout.paletteOffset = kFileHeaderBytes + f.headerSize + f.masksAfterHeader;
    layout.paletteEntrySize = f.headerSize == 12 ? 3 : 4;
    // Pixel data starting inside the headers is refused for every encoding, palette or not.
    if (layout.pixelOffset < layout.paletteOffset) fail(BmpCheck::PixelOffset);
    if (layout.encoding == BmpEncoding::Plain24 || layout.encoding == BmpEncoding::BitFields)
        return;
    const std::uint64_t full = std::uint64_t{1} << f.bitCount;
    const std::uint64_t declared = f.colorsUsed == 0 ? full : f.colorsUsed;
    // For example, with 8 bits, colorsUsed 0 and a 40-byte header, the palette starts at 54. A
    // pixelOffset of 1078 leaves room for (1078 - 54) / 4 = 256 entries; a pixelOffset of 118
    // leaves room for only 16.
    const std::uint64_t room =
        (layout.pixelOffset - layout.paletteOffset) / layout.paletteEntrySize;
    layout.paletteCount = static_cast<std::uint32_t>(std::min({declared, full, room}));
    // Both declared and full are at least 1, so 0 here means no whole entry fits before the pixel
    // data.
    if (layout.paletteCount == 0) fail(BmpCheck::Palette);
}

void setPixelData(std::uint64_t fileSize, BmpLayout& layout) {
    if (layout.pixelOffset > fileSize) fail(FileErrc::ReadPastEnd, BmpCheck::PixelsCut);
    const std::uint64_t available = fileSize - layout.pixelOffset;
    const std::uint64_t pixels = std::uint64_t(layout.width) * std::uint64_t(layout.height);
    if (layout.encoding == BmpEncoding::Rle8 || layout.encoding == BmpEncoding::Rle4) {
        // RLE data has no fixed size, so only a bound is checked: the bytes available must be able
        // to encode every pixel. The decoder then stops at the data's end.
        if (pixels > available * kRlePixelsPerByte + kRleFreePixels)
            fail(FileErrc::ReadPastEnd, BmpCheck::PixelsCut);
        layout.pixelBytes = available;
        return;
    }
    // Rows are padded to 32 bits. Width 3 at 4 bits is 12 bits, so (12 + 31) / 32 * 4 = 4 bytes;
    // at 24 bits it is 72 bits, giving 12 bytes.
    layout.rowBytes = (std::uint64_t(layout.width) * std::uint64_t(layout.bitCount) + 31) / 32 * 4;
    layout.pixelBytes = layout.rowBytes * std::uint64_t(layout.height);
    if (layout.pixelBytes > available) fail(FileErrc::ReadPastEnd, BmpCheck::PixelsCut);
}

} // namespace

BmpLayout parseBmpLayout(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    need(head, kFileHeaderBytes);
    if (head[0] != 'B' || head[1] != 'M') fail(BmpCheck::Signature);
    need(head, kFileHeaderBytes + 4);
    const std::uint32_t headerSize = le32(head.data() + kFileHeaderBytes);
    if (!knownHeaderSize(headerSize)) fail(BmpCheck::HeaderSize);
    // The whole header must lie in head: 138 bytes for a 124-byte header.
    need(head, kFileHeaderBytes + headerSize);

    const InfoFields f = headerSize == 12 ? coreFields(head.data() + kFileHeaderBytes)
                                          : infoFields(head, headerSize);
    if (f.planes != 1) fail(BmpCheck::Planes);
    BmpLayout layout;
    layout.encoding = encodingOf(f);
    layout.bitCount = static_cast<int>(f.bitCount);
    setSize(f, layout);
    if (layout.encoding == BmpEncoding::BitFields) {
        const bool own = f.compression == kBitFields || f.compression == kAlphaBitFields;
        // Plain 16- and 32-bit files take the default masks, so checkMasks holds for every
        // bit-field layout.
        layout.masks = own ? f.masks : defaultMasks(f.bitCount);
        checkMasks(layout.masks, f.bitCount);
    }
    layout.resolution = f.resolution;
    // The pixel offset is read from byte 10 of the file header before setPalette, which compares
    // it with the palette's place.
    layout.pixelOffset = le32(head.data() + 10);
    setPalette(f, layout);
    setPixelData(fileSize, layout);
    return layout;
}

} // namespace mirovant
