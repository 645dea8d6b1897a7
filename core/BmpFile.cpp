/*
 * Reads bitmap files, either through OpenBitmap or, for bytes already in memory, through
 * parseBmpLayout and decodeBmpPixels. Every picture is written as a plain 24-bit file: the 54-byte
 * header from bitmapFileHeader followed by the Bitmap's block unchanged, since that block already
 * holds bottom-up, padded rows. canWriteBitmapFile guards writing, so the header's 32-bit size
 * fields cannot wrap.
 */
#include "BmpFile.h"

#include "BmpDecode.h"
#include "BmpLayout.h"
#include "OpenBitmap.h"

#include <algorithm>
#include <limits>
#include <new>

namespace mirovant {

namespace {

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

} // namespace

Bitmap readBitmapFile(const std::string& path) {
    return OpenBitmap(path).readPicture();
}

Bitmap decodeBitmap(std::span<const std::uint8_t> file) {
    // An empty span gives the empty picture rather than NotBitmap.
    if (file.empty()) return {};
    // The parser sees at most kBmpHeadBytes of headers but the whole length, so the pixel data is
    // checked against the real size before decodeBmpPixels reads it.
    const BmpLayout layout =
        parseBmpLayout(file.first(std::min(file.size(), kBmpHeadBytes)), file.size());
    return decodeBmpPixels(layout, file);
}

bool canWriteBitmapFile(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // The check is done in 64 bits so the sum itself cannot overflow. Width 1 has stride 4, so
    // heights up to (2^32 - 1 - 54) / 4 pass.
    return std::uint64_t{Bitmap::strideFor(width)} * static_cast<std::uint64_t>(height) +
               kBitmapFileHeaderBytes <=
           std::numeric_limits<std::uint32_t>::max();
}

std::vector<std::uint8_t> bitmapFileHeader(int width, int height, Resolution resolution) {
    const auto imageSize =
        static_cast<std::uint32_t>(Bitmap::strideFor(width) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> h(kBitmapFileHeaderBytes, 0);
    h[0] = 'B', h[1] = 'M';
    put32(&h[2], kBitmapFileHeaderBytes + imageSize);
    put32(&h[10], kBitmapFileHeaderBytes);
    put32(&h[14], 40);
    put32(&h[18], static_cast<std::uint32_t>(width));
    put32(&h[22], static_cast<std::uint32_t>(height));
    put16(&h[26], 1);
    put16(&h[28], 24);
    put32(&h[34], imageSize);
    put32(&h[38], static_cast<std::uint32_t>(resolution.xPelsPerMeter));
    put32(&h[42], static_cast<std::uint32_t>(resolution.yPelsPerMeter));
    return h;
}

void writeBitmapFile(const std::string& path, const Bitmap& bitmap, const FileCalls& calls) {
    // This is refused before any file is touched, which also keeps the 32-bit casts in
    // bitmapFileHeader from truncating.
    if (!canWriteBitmapFile(bitmap.width(), bitmap.height()))
        throw makeFileError(FileErrc::CannotCreate, path, 0, FileRole::Output);
    const std::vector<std::uint8_t> header =
        bitmapFileHeader(bitmap.width(), bitmap.height(), bitmap.resolution);
    // The block already is the file's pixel data, so it goes out right after the header with no
    // conversion.
    const std::span<const std::uint8_t> parts[] = {header, {bitmap.data(), bitmap.dataSize()}};
    replaceFile(path, parts, calls);
}

} // namespace mirovant
