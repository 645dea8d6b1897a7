#pragma once
// The hidden message's format: a two-byte marker "Uz", the text length as a big-endian 32-bit
// value and the text bytes, laid bit by bit (most significant first) into the lowest bit of the
// blue channel of every pixel in raster order from the top row, then green, then red. Stream bit
// k of a width x height picture (N = width * height pixels) is in channel k / N of pixel k % N.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirovant {

inline constexpr std::uint8_t kMarker0 = 0x55; // 'U'
inline constexpr std::uint8_t kMarker1 = 0x7A; // 'z'
// The marker and the length before the text.
inline constexpr int kMessageHeaderBytes = 6;

// Text characters a width x height picture can carry: (3 * W * H) / 8 - 6, truncated toward
// zero. Computed in 64 bits, so it is exact for any picture; <= 0 means too small for any text.
std::int64_t maxChars(std::int64_t width, std::int64_t height);

// True when a text of textBytes bytes fits a width x height picture (an empty picture holds
// nothing, not even the empty text).
bool textFits(std::uint64_t textBytes, std::int64_t width, std::int64_t height);

// The n + 6 message bytes for a text of n bytes.
std::vector<std::uint8_t> buildMessage(std::span<const std::uint8_t> text);

// The marker and the length.
void writeMessageHeader(std::uint8_t (&header)[kMessageHeaderBytes], std::uint32_t length);

// The text length a header read from a width x height picture gives: nothing when the marker
// is missing or the length does not fit the picture.
std::optional<std::uint32_t> textLengthOf(const std::uint8_t (&header)[kMessageHeaderBytes],
                                          int width, int height);

// How many rows from the top hold the stream of a text of textBytes bytes (the header alone
// for 0): every row the encoder may write and the decoder reads.
int messageRows(std::uint64_t textBytes, int width, int height);

} // namespace mirovant
