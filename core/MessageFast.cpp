// The fast path on contiguous 24-bit pixels: the three planes are filled in one sweep, pixel i
// taking stream bits i, N + i and 2N + i in its blue, green and red bytes. Row pieces go 64 or 32
// pixels at a time through the vector loops (MessageVector.cpp) where the processor has them,
// then 8 pixels at a time with tables, then one at a time.
#include "Message.h"

#include "MessageKernels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mirovant {
namespace {

// Stream bit k of a message: bit 7 - (k mod 8) of byte k / 8.
int streamBit(const kernels::MessageStream& stream, std::uint64_t k) {
    return (*stream.at(k >> 3) >> (7 - (k & 7))) & 1;
}

// Steps the bar as a bulk operation advances, so that it still moves visibly and makes exactly
// the number of steps the unit-by-unit count would make.
class BulkStepper {
public:
    BulkStepper(ProgressSink& sink, std::uint64_t units, std::uint64_t work)
        : sink_(sink), total_(units / 100 == 0 ? 0 : units / (units / 100)), work_(work) {}
    void advanceTo(std::uint64_t done) {
        if (total_ == 0 || work_ == 0) return;
        const std::uint64_t target = done >= work_ ? total_ : total_ * done / work_;
        for (; made_ < target; ++made_) sink_.step();
    }
    void finish() { advanceTo(work_); }

private:
    ProgressSink& sink_;
    std::uint64_t total_;
    std::uint64_t work_;
    std::uint64_t made_ = 0;
};

// --- bit spreading tables for the fast path ---------------------------------------------------
// Eight pixels are 24 bytes: B0 G0 R0 B1 G1 R1 ... B7 G7 R7. Their 24 lowest bits, in byte
// order, are an interleaving of three message bytes (blue, green, red), pixel 0 taking each
// byte's most significant bit.

struct Tables {
    std::array<std::uint32_t, 256> interleave{}; // byte -> its bits at 3j, bit 7 first
    std::array<std::uint64_t, 256> toBytes{};    // bit i -> lowest bit of byte i
    std::array<std::uint16_t, 4096> split{};     // 12 interleaved bits -> 4 blue | 4 green | 4 red

    Tables() {
        for (unsigned v = 0; v < 256; ++v) {
            for (unsigned j = 0; j < 8; ++j) {
                if (v & (0x80u >> j)) interleave[v] |= 1u << (3 * j);
                if (v & (1u << j)) toBytes[v] |= std::uint64_t{1} << (8 * j);
            }
        }
        for (unsigned v = 0; v < 4096; ++v) {
            unsigned b = 0, g = 0, r = 0;
            for (unsigned j = 0; j < 4; ++j) {
                b |= ((v >> (3 * j)) & 1u) << (3 - j);
                g |= ((v >> (3 * j + 1)) & 1u) << (3 - j);
                r |= ((v >> (3 * j + 2)) & 1u) << (3 - j);
            }
            split[v] = static_cast<std::uint16_t>(b | (g << 4) | (r << 8));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

constexpr std::uint64_t kLowBits = 0x0101010101010101ull;

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void store64(std::uint8_t* p, std::uint64_t v) {
    std::memcpy(p, &v, 8);
}

// The lowest bits of a word's eight bytes, byte i as bit i.
std::uint32_t gatherLowBits(std::uint64_t w) {
    return static_cast<std::uint32_t>(((w & kLowBits) * 0x0102040810204080ull) >> 56);
}

// Eight stream bits from position k on, the first as the most significant.
unsigned bits8(const kernels::MessageStream& stream, std::uint64_t k) {
    const std::uint8_t* at = stream.at(k >> 3);
    const unsigned pair = (unsigned{at[0]} << 8) | at[1];
    return (pair >> (8 - (k & 7))) & 0xFF;
}

// The pixels [begin, end) all carry bits in the same channels: blue always, green when
// N + i < B, red when 2N + i < B. Splits [0, min(N, B)) into at most three such regions.
struct Region {
    std::uint64_t begin, end;
    int channels; // 1: blue, 2: blue and green, 3: all three
};

std::array<Region, 3> regions(std::uint64_t n, std::uint64_t bits) {
    // Pixels below B - 2N use all three channels, below B - N two, below B one.
    auto below = [n, bits](std::uint64_t planesBefore) {
        const std::uint64_t skip = planesBefore * n;
        return bits <= skip ? 0 : std::min(n, bits - skip);
    };
    const std::uint64_t all3 = below(2), two = below(1), one = below(0);
    return {Region{0, all3, 3}, Region{all3, two, 2}, Region{two, one, 1}};
}

// Calls visit(row pointer, x0, x1, first pixel index) for each row piece of [begin, end).
template <class Visit>
void forEachRowPiece(const Pixels24& px, std::uint64_t begin, std::uint64_t end, Visit visit) {
    const auto w = static_cast<std::uint64_t>(px.width);
    while (begin < end) {
        const std::uint64_t y = begin / w, x0 = begin % w;
        const std::uint64_t x1 = std::min<std::uint64_t>(w, x0 + (end - begin));
        visit(px.row(static_cast<int>(y)), x0, x1, begin);
        begin += x1 - x0;
    }
}

} // namespace

namespace kernels {

bool embedFast(std::span<const std::uint8_t> text, const Pixels24& px, int walkHeight,
               ProgressSink& progress, Level level) {
    if (!textFits(text.size(), px.width, walkHeight)) return false;
    if (px.height < messageRows(text.size(), px.width, walkHeight)) return false;
    std::uint8_t header[kMessageHeaderBytes];
    writeMessageHeader(header, static_cast<std::uint32_t>(text.size()));
    const MessageStream stream(header, text);
    const std::uint64_t bits = stream.bits();
    const std::uint64_t n =
        static_cast<std::uint64_t>(px.width) * static_cast<std::uint64_t>(walkHeight);
    const Tables& t = tables();

    progress.setPosition(0);
    BulkStepper stepper(progress, bits, std::min(n, bits));
    std::uint64_t done = 0;
    for (const Region& region : regions(n, bits)) {
        std::uint32_t used = t.interleave[0xFF];
        if (region.channels >= 2) used |= t.interleave[0xFF] << 1;
        if (region.channels >= 3) used |= t.interleave[0xFF] << 2;
        const std::uint64_t keep[3] = {~t.toBytes[used & 0xFF], ~t.toBytes[(used >> 8) & 0xFF],
                                       ~t.toBytes[used >> 16]};
        forEachRowPiece(
            px, region.begin, region.end,
            [&](std::uint8_t* row, std::uint64_t x0, std::uint64_t x1, std::uint64_t i0) {
                std::uint64_t x =
                    x0 + embedVector(level, row + 3 * x0, x1 - x0, i0, n, region.channels, stream);
                for (; x + 8 <= x1; x += 8) {
                    const std::uint64_t i = i0 + (x - x0);
                    std::uint32_t v = t.interleave[bits8(stream, i)];
                    if (region.channels >= 2) v |= t.interleave[bits8(stream, n + i)] << 1;
                    if (region.channels >= 3) v |= t.interleave[bits8(stream, 2 * n + i)] << 2;
                    std::uint8_t* p = row + 3 * x;
                    store64(p, (load64(p) & keep[0]) | t.toBytes[v & 0xFF]);
                    store64(p + 8, (load64(p + 8) & keep[1]) | t.toBytes[(v >> 8) & 0xFF]);
                    store64(p + 16, (load64(p + 16) & keep[2]) | t.toBytes[v >> 16]);
                }
                for (; x < x1; ++x) {
                    const std::uint64_t i = i0 + (x - x0);
                    for (int c = 0; c < region.channels; ++c) {
                        std::uint8_t& byte = row[3 * x + c];
                        byte =
                            static_cast<std::uint8_t>((byte & 0xFE) | streamBit(stream, c * n + i));
                    }
                }
                done += x1 - x0;
                stepper.advanceTo(done);
            });
    }
    stepper.finish();
    progress.setPosition(0);
    return true;
}

std::optional<Bytes> extractFast(const Pixels24& px, int walkHeight, ProgressSink& progress,
                                 Level level) {
    const int width = px.width > 0 && walkHeight > 0 ? px.width : 0;
    const int height = width > 0 ? walkHeight : 0;
    const std::uint64_t n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);

    // The bar steps as if every pixel were read first; only the message's pixels are read.
    progress.setPosition(0);
    BulkStepper(progress, n, 1).finish();
    progress.setPosition(0);
    const auto length = readTextLength(px, height);
    if (!length || px.height < messageRows(*length, width, height)) return std::nullopt;

    // The text is gathered least significant bit first, as the pixels come, and its bits are
    // put in order at the end; stream position 48 is bit 0 of the first text byte.
    const std::uint64_t bits = (std::uint64_t{*length} + kMessageHeaderBytes) * 8;
    Bytes text(std::size_t{*length} + 8); // zeroed; the loops write 8 bytes ahead
    std::uint8_t* out = text.data();
    const Tables& t = tables();
    auto putBit = [out](std::uint64_t k, unsigned bit) {
        if (k < 48) return;
        out[(k - 48) >> 3] =
            static_cast<std::uint8_t>(out[(k - 48) >> 3] | (bit << ((k - 48) & 7)));
    };

    progress.setPosition(0);
    BulkStepper stepper(progress, bits, std::min(n, bits));
    std::uint64_t done = 0;
    for (const Region& region : regions(n, bits)) {
        forEachRowPiece(
            px, region.begin, region.end,
            [&](std::uint8_t* row, std::uint64_t x0, std::uint64_t x1, std::uint64_t i0) {
                std::uint64_t x = x0;
                for (; x < x1 && i0 + (x - x0) < 48; ++x) // the header's pixels, one at a time
                    for (int c = 0; c < region.channels; ++c)
                        putBit(c * n + i0 + (x - x0), row[3 * x + c] & 1);
                x += extractVector(level, row + 3 * x, x1 - x, i0 + (x - x0), n, region.channels,
                                   out);
                for (; x + 8 <= x1; x += 8) {
                    const std::uint64_t i = i0 + (x - x0);
                    const std::uint8_t* p = row + 3 * x;
                    const std::uint32_t v = gatherLowBits(load64(p)) |
                                            (gatherLowBits(load64(p + 8)) << 8) |
                                            (gatherLowBits(load64(p + 16)) << 16);
                    const unsigned lo = t.split[v & 0xFFF], hi = t.split[v >> 12];
                    const unsigned planes[3] = {((lo & 0xF) << 4) | (hi & 0xF),
                                                (lo & 0xF0) | ((hi >> 4) & 0xF),
                                                ((lo >> 4) & 0xF0) | (hi >> 8)};
                    for (int c = 0; c < region.channels; ++c)
                        for (unsigned j = 0; j < 8; ++j)
                            putBit(c * n + i + j, (planes[c] >> (7 - j)) & 1);
                }
                for (; x < x1; ++x) {
                    const std::uint64_t i = i0 + (x - x0);
                    for (int c = 0; c < region.channels; ++c) putBit(c * n + i, row[3 * x + c] & 1);
                }
                done += x1 - x0;
                stepper.advanceTo(done);
            });
    }
    stepper.finish();
    text.resize(*length);
    reverseBits(text.data(), text.size());
    return text;
}

} // namespace kernels

bool embedMessage(std::span<const std::uint8_t> text, const Pixels24& pixels,
                  ProgressSink& progress, std::optional<int> pictureHeight) {
    return kernels::embedFast(text, pixels, pictureHeight.value_or(pixels.height), progress,
                              kernels::embedLevel());
}

std::optional<Bytes> extractMessage(const Pixels24& pixels, ProgressSink& progress,
                                    std::optional<int> pictureHeight) {
    return kernels::extractFast(pixels, pictureHeight.value_or(pixels.height), progress,
                                kernels::extractLevel());
}

std::optional<std::uint32_t> readTextLength(const Pixels24& top, int height) {
    const int width = top.width;
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::uint64_t n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (n < 16 || top.height < messageRows(0, width, height)) return std::nullopt;
    std::uint8_t header[kMessageHeaderBytes] = {};
    for (std::uint64_t k = 0; k < kMessageHeaderBytes * 8; ++k) {
        const std::uint64_t pass = k / n, i = k % n;
        const int bit = top.row(static_cast<int>(i / width))[3 * (i % width) + pass] & 1;
        header[k / 8] = static_cast<std::uint8_t>(header[k / 8] | (bit << (7 - k % 8)));
    }
    return textLengthOf(header, width, height);
}

} // namespace mirovant
