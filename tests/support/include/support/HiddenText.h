#pragma once
// The hidden-text layout read and written bit by bit straight in a 24-bit file's bytes, without
// the core: stream bit k lies in the lowest bit of plane k / N (blue, green, red) of pixel k % N,
// pixels counted left to right from the top row as displayed (N = width * height). The stream is
// the marker 0x55 0x7A, the length as 4 big-endian bytes, then the text, each byte from its
// highest bit.

#include <cstdint>
#include <optional>
#include <vector>

namespace mirovant::test {

// The text hidden in the file; nothing when the marker is missing or the length cannot fit.
std::optional<std::vector<std::uint8_t>> hiddenText(const std::vector<std::uint8_t>& file);

// Lays message (marker and length included, as the caller builds them) into the lowest bits
// along the same walk.
void hideBits(std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& message);

} // namespace mirovant::test
