/*
 * Hides a byte message in the lowest colour bit of a width x height walk of pixels, and reads it
 * back. Embedding sends stream bit k to pixel k mod N in row-major order, using blue on the first
 * pass, green on the second and red on the third. Extraction reads every pixel once, then decodes
 * the header for the length and reads header and text again with the same mapping. Stepper ticks
 * the progress sink in both.
 */
#include "ReferenceWalk.h"

#include "MessageFormat.h"

namespace mirovant::reference {
namespace {

// Counts work units and steps the bar once every units / 100 of them: not at all below 100
// units, otherwise units / (units / 100) times.
class Stepper {
public:
    // With fewer than 100 units every_ is 0. counter_ is already 1 after the first unit and only
    // grows, so it never matches and the bar never steps.
    Stepper(ProgressSink& sink, std::uint64_t units) : sink_(sink), every_(units / 100) {}
    void unit() {
        if (++counter_ == every_) {
            sink_.step();
            counter_ = 0;
        }
    }

private:
    ProgressSink& sink_;
    std::uint64_t every_;
    std::uint64_t counter_ = 0;
};

// Stream bit k of a message: bit 7 - (k mod 8) of byte k / 8.
int streamBit(const std::uint8_t* message, std::uint64_t k) {
    // Most significant bit first: k = 10 reads byte 1, bit 5.
    return (message[k >> 3] >> (7 - (k & 7))) & 1;
}

} // namespace

bool embedMessage(std::span<const std::uint8_t> text, PixelSurface& surface, int width, int height,
                  ProgressSink& progress) {
    if (!textFits(text.size(), width, height)) return false;
    const std::vector<std::uint8_t> message = buildMessage(text);
    const std::uint64_t bits = message.size() * 8;

    // In 0x00BBGGRR, kSet[pass] is the lowest bit of blue, green or red for pass 0, 1 or 2. kClear
    // is its complement, so only that bit changes.
    static constexpr ColorValue kClear[3] = {0xFFFEFFFF, 0xFFFFFEFF, 0xFFFFFFFE};
    static constexpr ColorValue kSet[3] = {0x00010000, 0x00000100, 0x00000001};
    int pass = 0, x = 0, y = 0;
    progress.setPosition(0);
    Stepper stepper(progress, bits);
    for (std::uint64_t k = 0; k < bits; ++k) {
        stepper.unit();
        const ColorValue c = surface.pixel(x, y);
        surface.setPixel(x, y,
                         streamBit(message.data(), k) ? (c | kSet[pass]) : (c & kClear[pass]));
        // Wrapping past the last row moves to the next channel. The tables have three entries, so
        // the stream must fit in three passes.
        if (++x == width) {
            x = 0;
            if (++y == height) {
                y = 0;
                ++pass;
            }
        }
    }
    progress.setPosition(0);
    return true;
}

std::optional<std::vector<std::uint8_t>> extractMessage(const PixelSurface& surface, int width,
                                                        int height, ProgressSink& progress) {
    // Negative sizes count as 0, and the 64-bit product keeps 50000 x 50000 from overflowing int.
    const std::int64_t n = std::int64_t{width > 0 ? width : 0} * (height > 0 ? height : 0);
    progress.setPosition(0);
    {
        // The whole picture is read before the header is looked at.
        Stepper stepper(progress, static_cast<std::uint64_t>(n));
        // The volatile store keeps these reads from being dropped, so pixel reads and steps still
        // happen.
        volatile ColorValue sink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                stepper.unit();
                sink = surface.pixel(x, y);
            }
        (void)sink;
    }
    progress.setPosition(0);
    if (n < 16) return std::nullopt; // the 48 header bits do not fit

    auto readBit = [&](std::uint64_t k) {
        // k / n picks the shift: 16 for blue, 8 for green, 0 for red.
        const std::uint64_t pass = k / static_cast<std::uint64_t>(n);
        const std::uint64_t i = k % static_cast<std::uint64_t>(n);
        const ColorValue c =
            surface.pixel(static_cast<int>(i % width), static_cast<int>(i / width));
        return static_cast<std::uint8_t>((c >> (16 - 8 * pass)) & 1);
    };
    std::uint8_t header[kMessageHeaderBytes] = {};
    for (std::uint64_t k = 0; k < kMessageHeaderBytes * 8; ++k)
        header[k / 8] = static_cast<std::uint8_t>(header[k / 8] | (readBit(k) << (7 - k % 8)));
    const auto length = textLengthOf(header, width, height);
    if (!length) return std::nullopt;

    const std::uint64_t headerBits = kMessageHeaderBytes * 8;
    const std::uint64_t bits = std::uint64_t{*length} * 8 + headerBits;
    std::vector<std::uint8_t> text(*length, 0);
    progress.setPosition(0);
    Stepper stepper(progress, bits);
    for (std::uint64_t k = 0; k < bits; ++k) {
        stepper.unit();
        const std::uint8_t bit = readBit(k);
        if (k >= headerBits) {
            std::uint8_t& byte = text[(k - headerBits) / 8];
            // headerBits is a multiple of 8, so k % 8 gives the same bit place as (k - headerBits)
            // % 8.
            byte = static_cast<std::uint8_t>(byte | (bit << (7 - k % 8)));
        }
    }
    return text;
}

} // namespace mirovant::reference
