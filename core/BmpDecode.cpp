#include "BmpDecode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace mirovant {

namespace {

using Bgr = std::array<std::uint8_t, 3>;
using Palette = std::array<Bgr, 256>; // entries past the file's count stay black

// Row r in the order the file stores them.
std::uint8_t* storedRow(Bitmap& bitmap, int r, bool topDown) {
    return bitmap.row(topDown ? r : bitmap.height() - 1 - r);
}

Palette readPalette(const BmpLayout& layout, std::span<const std::uint8_t> file) {
    Palette palette{};
    const std::uint8_t* entry = file.data() + layout.paletteOffset;
    for (std::uint32_t i = 0; i < layout.paletteCount; ++i, entry += layout.paletteEntrySize)
        palette[i] = {entry[0], entry[1], entry[2]};
    return palette;
}

void decodeIndexed(const BmpLayout& layout, std::span<const std::uint8_t> file, Bitmap& out) {
    const Palette palette = readPalette(layout, file);
    const unsigned bits = static_cast<unsigned>(layout.bitCount);
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int r = 0; r < layout.height; ++r) {
        const std::uint8_t* src =
            file.data() + layout.pixelOffset + std::uint64_t(r) * layout.rowBytes;
        std::uint8_t* dst = storedRow(out, r, layout.topDown);
        for (std::size_t x = 0; x < std::size_t(layout.width); ++x, dst += 3) {
            // Pixels fill a byte from its most significant bits down.
            const unsigned shift = 8 - bits - unsigned(x % perByte) * bits;
            const Bgr& c = palette[(src[x / perByte] >> shift) & mask];
            dst[0] = c[0], dst[1] = c[1], dst[2] = c[2];
        }
    }
}

// One colour channel of a 16- or 32-bit pixel, widened or narrowed to 8 bits by bit
// replication (see the header): fields below 8 bits go through a table of at most 128 entries.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : mask_(mask), shift_(std::countr_zero(mask)), bits_(std::popcount(mask)) {
        if (bits_ >= 8) return;
        for (unsigned v = 0; v < (1u << bits_); ++v) table_[v] = replicate(v, bits_);
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask_) >> shift_;
        return bits_ >= 8 ? static_cast<std::uint8_t>(v >> (bits_ - 8)) : table_[v];
    }

private:
    // The n-bit value written out again and again from the top bit down, first 8 bits kept.
    static std::uint8_t replicate(unsigned v, int n) {
        unsigned out = 0;
        for (int shift = 8 - n; shift > -n; shift -= n)
            out |= shift >= 0 ? v << shift : v >> -shift;
        return static_cast<std::uint8_t>(out);
    }
    std::uint32_t mask_;
    int shift_;
    int bits_;
    std::array<std::uint8_t, 128> table_{};
};

void decodeBitFields(const BmpLayout& layout, std::span<const std::uint8_t> file, Bitmap& out) {
    const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]);
    const std::size_t bytes = static_cast<std::size_t>(layout.bitCount) / 8;
    for (int r = 0; r < layout.height; ++r) {
        const std::uint8_t* src =
            file.data() + layout.pixelOffset + std::uint64_t(r) * layout.rowBytes;
        std::uint8_t* dst = storedRow(out, r, layout.topDown);
        for (int x = 0; x < layout.width; ++x, src += bytes, dst += 3) {
            std::uint32_t pixel = src[0] | (std::uint32_t{src[1]} << 8);
            if (bytes == 4) pixel |= (std::uint32_t{src[2]} << 16) | (std::uint32_t{src[3]} << 24);
            dst[0] = blue(pixel), dst[1] = green(pixel), dst[2] = red(pixel);
        }
    }
}

// The painting position of an RLE stream over the picture, and the part of it kept: the first
// window.rows rows from the top, each cut to window.width pixels. x and y never pass the
// picture's width and height, so that no run of codes can make them overflow.
class RleCanvas {
public:
    RleCanvas(const BmpLayout& layout, Bitmap& out, const Palette& palette)
        : out_(out), palette_(palette), width_(layout.width), height_(layout.height),
          topDown_(layout.topDown) {
        const Bgr& c = palette[0];
        for (int y = 0; y < out.height(); ++y) {
            std::uint8_t* p = out.row(y);
            for (int x = 0; x < out.width(); ++x, p += 3) p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    }
    // Every kept pixel painted or passed: a top-down file stores the kept rows first.
    bool done() const { return y_ >= height_ || (topDown_ && y_ >= out_.height()); }
    // Paints count pixels from x on, pixel k with indexOf(k); what passes the row's end is
    // dropped, and only the kept part is looked at.
    template <class IndexOf> void paint(unsigned count, IndexOf indexOf) {
        const int n = static_cast<int>(std::min<std::int64_t>(count, width_ - x_));
        const int top = topDown_ ? y_ : height_ - 1 - y_;
        if (top < out_.height()) {
            std::uint8_t* p = out_.row(top) + 3 * std::size_t(x_);
            const int kept = std::max(0, std::min(n, out_.width() - x_));
            for (int k = 0; k < kept; ++k, p += 3) {
                const Bgr& c = palette_[indexOf(unsigned(k))];
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            }
        }
        x_ += n;
    }
    void endLine() { x_ = 0, ++y_; }
    void move(int dx, int dy) {
        x_ = static_cast<int>(std::min<std::int64_t>(std::int64_t{x_} + dx, width_));
        y_ = static_cast<int>(std::min<std::int64_t>(std::int64_t{y_} + dy, height_));
    }

private:
    Bitmap& out_;
    const Palette& palette_;
    int width_;
    int height_;
    bool topDown_;
    int x_ = 0;
    int y_ = 0; // stored row
};

// Index of pixel k of an encoded run or an absolute run: RLE8 one byte each, RLE4 two nibbles
// in a byte, high one first.
struct RleFormat {
    bool four;
    std::uint8_t runPixel(std::uint8_t value, unsigned k) const {
        return four ? ((k & 1) ? value & 0x0F : value >> 4) : value;
    }
    std::size_t absoluteBytes(unsigned count) const {
        const std::size_t bytes = four ? (count + 1) / 2 : count;
        return (bytes + 1) & ~std::size_t{1}; // absolute runs end on a 16-bit boundary
    }
    std::uint8_t absolutePixel(const std::uint8_t* data, unsigned k) const {
        return four ? runPixel(data[k / 2], k) : data[k];
    }
};

// RLE codes held in memory.
class SpanCodes final : public RleCodes {
public:
    explicit SpanCodes(std::span<const std::uint8_t> data) : data_(data) {}
    const std::uint8_t* take(std::size_t n) override {
        if (n > data_.size() - at_) return nullptr;
        at_ += n;
        return data_.data() + at_ - n;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

void decodeRle(const BmpLayout& layout, const Palette& palette, RleCodes& codes, Bitmap& out) {
    const RleFormat format{layout.encoding == BmpEncoding::Rle4};
    RleCanvas canvas(layout, out, palette);
    while (!canvas.done()) {
        const std::uint8_t* code = codes.take(2);
        if (!code) return;
        const unsigned count = code[0], value = code[1];
        if (count > 0) {
            canvas.paint(count,
                         [&](unsigned k) { return format.runPixel(std::uint8_t(value), k); });
        } else if (value == 0) {
            canvas.endLine();
        } else if (value == 1) {
            return; // end of bitmap
        } else if (value == 2) {
            const std::uint8_t* delta = codes.take(2);
            if (!delta) return;
            canvas.move(delta[0], delta[1]);
        } else {
            const std::uint8_t* data = codes.take(format.absoluteBytes(value));
            if (!data) return;
            canvas.paint(value, [&](unsigned k) { return format.absolutePixel(data, k); });
        }
    }
}

} // namespace

Bitmap decodeRleTop(const BmpLayout& layout, std::span<const std::uint8_t> file, RleCodes& codes,
                    TopWindow window) {
    Bitmap out(window.width, window.rows);
    out.resolution = layout.resolution;
    decodeRle(layout, readPalette(layout, file), codes, out);
    return out;
}

TopWindow topWindow(int width, int height, std::uint64_t pixels) {
    const std::uint64_t all = std::uint64_t(width) * std::uint64_t(height);
    pixels = std::min(pixels, all);
    if (pixels == 0) return {0, 0};
    if (pixels <= std::uint64_t(width)) return {static_cast<int>(pixels), 1};
    return {width, static_cast<int>((pixels + width - 1) / width)};
}

void finishPlain24(Bitmap& bitmap, bool topDown) {
    const int h = bitmap.height();
    if (topDown) {
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(bitmap.row(y), bitmap.row(y) + bitmap.stride(), bitmap.row(h - 1 - y));
    }
    const std::size_t used = std::size_t(bitmap.width()) * 3;
    if (used == bitmap.stride()) return;
    for (int y = 0; y < h; ++y) std::memset(bitmap.row(y) + used, 0, bitmap.stride() - used);
}

Bitmap decodeBmpPixels(const BmpLayout& layout, std::span<const std::uint8_t> file) {
    Bitmap out(layout.width, layout.height);
    out.resolution = layout.resolution;
    switch (layout.encoding) {
    case BmpEncoding::Plain24:
        std::memcpy(out.data(), file.data() + layout.pixelOffset, out.dataSize());
        finishPlain24(out, layout.topDown);
        break;
    case BmpEncoding::Palette:
        decodeIndexed(layout, file, out);
        break;
    case BmpEncoding::BitFields:
        decodeBitFields(layout, file, out);
        break;
    case BmpEncoding::Rle8:
    case BmpEncoding::Rle4: {
        SpanCodes codes(file.subspan(layout.pixelOffset, layout.pixelBytes));
        decodeRle(layout, readPalette(layout, file), codes, out);
        break;
    }
    }
    return out;
}

} // namespace mirovant
