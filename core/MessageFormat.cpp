/*
 * Builds and checks the hidden message's six-byte header and sizes the message for a picture.
 * maxChars sets the capacity; textFits and textLengthOf reject any length beyond it. messageRows
 * gives how many top rows the stream reaches.
 */
#include "MessageFormat.h"

#include <cstring>

namespace mirovant {

std::int64_t maxChars(std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return -kMessageHeaderBytes;
    // 3 * W * H / 8 without forming 3 * W * H, which may pass 64 bits.
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // Example: 10 x 10 gives 100 pixels, so 3 * 12 + (3 * 4) / 8 = 37, minus 6 leaves 31. For 3 x
    // 3 the result is 3 - 6 = -3.
    return static_cast<std::int64_t>(3 * (pixels / 8) + (3 * (pixels % 8)) / 8) -
           kMessageHeaderBytes;
}

bool textFits(std::uint64_t textBytes, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) return false;
    const std::int64_t capacity = maxChars(width, height);
    // The sign test comes first because a negative capacity cast to unsigned would become huge and
    // accept any length.
    return capacity >= 0 && textBytes <= static_cast<std::uint64_t>(capacity);
}

std::vector<std::uint8_t> buildMessage(std::span<const std::uint8_t> text) {
    std::vector<std::uint8_t> message(text.size() + kMessageHeaderBytes);
    std::uint8_t header[kMessageHeaderBytes];
    writeMessageHeader(header, static_cast<std::uint32_t>(text.size()));
    std::memcpy(message.data(), header, kMessageHeaderBytes);
    if (!text.empty()) std::memcpy(message.data() + kMessageHeaderBytes, text.data(), text.size());
    return message;
}

void writeMessageHeader(std::uint8_t (&header)[kMessageHeaderBytes], std::uint32_t length) {
    header[0] = kMarker0;
    header[1] = kMarker1;
    // Big-endian order: i = 0 shifts by 24, so length 0x0102 is written as 00 00 01 02.
    for (int i = 0; i < 4; ++i) header[2 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
}

std::optional<std::uint32_t> textLengthOf(const std::uint8_t (&header)[kMessageHeaderBytes],
                                          int width, int height) {
    if (header[0] != kMarker0 || header[1] != kMarker1) return std::nullopt;
    const std::uint32_t length = (std::uint32_t{header[2]} << 24) |
                                 (std::uint32_t{header[3]} << 16) |
                                 (std::uint32_t{header[4]} << 8) | header[5];
    // A marker that matches by chance cannot yield a length larger than the picture holds.
    if (!textFits(length, width, height)) return std::nullopt;
    return length;
}

int messageRows(std::uint64_t textBytes, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const std::uint64_t n = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t bits = (textBytes + kMessageHeaderBytes) * 8;
    if (bits > n)
        return height; // the stream runs into a second plane, which starts at the top again
    // Rounds up to whole rows. Example: width 10, height 10, 3 text bytes gives 72 bits, and (72 +
    // 9) / 10 = 8 rows.
    return static_cast<int>((bits + width - 1) / width);
}

} // namespace mirovant
