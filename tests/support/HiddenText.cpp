/*
 * Reads and writes the hidden-text bit stream directly in a 24-bit bitmap's bytes. Layout decodes
 * width, height, orientation and pixel offset from the headers, and placeOfBit turns a stream bit
 * index into the byte holding it. hideBits and hiddenText walk that same mapping.
 */
#include "support/HiddenText.h"

#include <cstddef>

namespace mirovant::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t get32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{b[at + i]} << (8 * i);
    return v;
}

// Where the pixels of a 24-bit file with a 40-byte info header lie.
struct Layout {
    std::uint64_t width, height, offset, stride;
    bool topDown;

    explicit Layout(const Bytes& file)
        : width(get32(file, 18)), offset(get32(file, 10)), stride((width * 3 + 3) & ~3ull) {
        const auto h = static_cast<std::int32_t>(get32(file, 22));
        topDown = h < 0;
        height = topDown ? std::uint64_t(-std::int64_t{h}) : std::uint64_t(h);
    }
    std::uint64_t pixels() const { return width * height; }
    // The file offset of the byte that holds stream bit k.
    std::size_t placeOfBit(std::uint64_t k) const {
        // Example, a 2 x 2 bottom-up picture (stride 8): k = 5 gives plane 1, pixel 1, so x 1, y
        // 0, stored row 1, byte offset + 8 + 3 + 1.
        const std::uint64_t plane = k / pixels(), i = k % pixels(), x = i % width, y = i / width;
        const std::uint64_t stored = topDown ? y : height - 1 - y;
        return offset + stored * stride + 3 * x + plane;
    }
};

} // namespace

void hideBits(Bytes& file, const Bytes& message) {
    const Layout layout(file);
    // Callers keep the message within 3 * width * height bits, so the plane stays 0 to 2.
    for (std::uint64_t k = 0; k < message.size() * 8; ++k) {
        std::uint8_t& byte = file[layout.placeOfBit(k)];
        // Clears the lowest bit, then sets it to message bit k, taken from the highest bit of each
        // byte down.
        byte = static_cast<std::uint8_t>((byte & 0xFE) | ((message[k / 8] >> (7 - k % 8)) & 1));
    }
}

std::optional<Bytes> hiddenText(const Bytes& file) {
    const Layout layout(file);
    const std::uint64_t bits = 3 * layout.pixels();
    auto byteAt = [&](std::uint64_t j) {
        unsigned v = 0;
        for (int b = 0; b < 8; ++b) v = (v << 1) | (file[layout.placeOfBit(8 * j + b)] & 1);
        return static_cast<std::uint8_t>(v);
    };
    // 48 bits hold the 2 marker and 4 length bytes; the short-circuit also keeps byteAt, and its
    // division by the pixel count, from running on a smaller picture.
    if (bits < 48 || byteAt(0) != 0x55 || byteAt(1) != 0x7A) return std::nullopt;
    const std::uint64_t length =
        (std::uint64_t{byteAt(2)} << 24) | (byteAt(3) << 16) | (byteAt(4) << 8) | byteAt(5);
    // A 4 x 4 picture holds 48 bits, so only a length of 0 passes here.
    if ((length + 6) * 8 > bits) return std::nullopt;
    Bytes text;
    for (std::uint64_t j = 0; j < length; ++j) text.push_back(byteAt(6 + j));
    return text;
}

} // namespace mirovant::test
