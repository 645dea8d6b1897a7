/*
 * Builds uncompressed 24-bit bitmap files byte by byte from a Bmp24 shape. headersOf lays down the
 * 54 header bytes and the gap, rowOf produces one stored row (callback pixels or seeded noise,
 * then padding), and displayedRow maps storage order to display order. makeBmp24 assembles the
 * file in memory, while writeBmp24 streams the same bytes one row at a time. Noise depends only on
 * seed and row, so noisyBitmap matches a noise-filled file.
 */
#include "support/Bmp24.h"

#include <cstring>
#include <fstream>

namespace mirovant::test {
namespace {

// Stores v little-endian, lowest byte first, as each header field here is laid out.
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::size_t strideOf(const Bmp24& s) {
    // Row bytes rounded up to a multiple of 4: width 5 gives 15 + 3 = 18, masked down to 16.
    return (static_cast<std::size_t>(s.width) * 3 + 3) & ~std::size_t{3};
}

// The headers and the gap: everything before the first stored row.
Bytes headersOf(const Bmp24& s) {
    const std::size_t offset = 54 + s.gap;
    const std::size_t image = strideOf(s) * static_cast<std::size_t>(s.height);
    // Every byte starts as the padding value and the first 54 are then zeroed, so only the gap
    // keeps it; unset fields such as compression stay 0. Width 5, height 2, no gap: image 32,
    // offset 54, file size 86.
    Bytes h(offset, s.padding);
    std::fill(h.begin(), h.begin() + 54, 0);
    h[0] = 'B', h[1] = 'M';
    put32(&h[2], static_cast<std::uint32_t>(offset + image));
    put32(&h[10], static_cast<std::uint32_t>(offset));
    put32(&h[14], 40);
    put32(&h[18], static_cast<std::uint32_t>(s.width));
    // A top-down file stores the height negated; the cast keeps its two's-complement bits.
    put32(&h[22], static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
    h[26] = 1;  // planes
    h[28] = 24; // bits per pixel
    if (s.imageSizeField) put32(&h[34], static_cast<std::uint32_t>(image));
    put32(&h[38], static_cast<std::uint32_t>(s.xPelsPerMeter));
    put32(&h[42], static_cast<std::uint32_t>(s.yPelsPerMeter));
    return h;
}

// Displayed row y as stored: the pixels, then the padding.
void rowOf(const Bmp24& s, int y, std::uint8_t* out) {
    const std::size_t used = static_cast<std::size_t>(s.width) * 3;
    if (s.pixel) {
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < 3; ++c) out[3 * x + c] = s.pixel(x, y, c);
    } else {
        noiseRow(out, used, s.seed, y);
    }
    std::memset(out + used, s.padding, strideOf(s) - used);
}

int displayedRow(const Bmp24& s, int stored) {
    // Bottom-up files store the last displayed row first: with height 3, stored row 0 is displayed
    // row 2.
    return s.topDown ? stored : s.height - 1 - stored;
}

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void noiseRow(std::uint8_t* out, std::size_t bytes, unsigned seed, int y) {
    // The state depends only on seed and row, so rows can be generated in any order with the same
    // result.
    std::uint64_t state = (std::uint64_t{seed} << 32) ^ static_cast<std::uint32_t>(y);
    std::size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        const std::uint64_t v = splitmix(state);
        std::memcpy(out + i, &v, 8);
    }
    // A tail shorter than 8 bytes takes only the leading bytes of one more value: 9 bytes use one
    // full value and 1 byte of the next.
    if (i < bytes) {
        const std::uint64_t v = splitmix(state);
        std::memcpy(out + i, &v, bytes - i);
    }
}

Bytes makeBmp24(const Bmp24& shape) {
    Bytes file = headersOf(shape);
    const std::size_t offset = file.size(), stride = strideOf(shape);
    file.resize(offset + stride * static_cast<std::size_t>(shape.height));
    for (int stored = 0; stored < shape.height; ++stored)
        rowOf(shape, displayedRow(shape, stored), file.data() + offset + stored * stride);
    return file;
}

void writeBmp24(const std::filesystem::path& path, const Bmp24& shape) {
    std::ofstream out(path, std::ios::binary);
    const Bytes headers = headersOf(shape);
    out.write(reinterpret_cast<const char*>(headers.data()),
              static_cast<std::streamsize>(headers.size()));
    Bytes row(strideOf(shape));
    for (int stored = 0; stored < shape.height; ++stored) {
        rowOf(shape, displayedRow(shape, stored), row.data());
        out.write(reinterpret_cast<const char*>(row.data()),
                  static_cast<std::streamsize>(row.size()));
    }
}

Bitmap noisyBitmap(int width, int height, unsigned seed) {
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        noiseRow(b.row(y), 3 * static_cast<std::size_t>(width), seed, y);
    return b;
}

Bytes randomText(std::size_t n, unsigned seed) {
    Bytes text(n);
    std::uint64_t state = seed;
    // 1 + (x % 255) keeps every byte within 1 to 255.
    for (auto& c : text) c = static_cast<std::uint8_t>(1 + splitmix(state) % 255);
    return text;
}

} // namespace mirovant::test
