#pragma once
// The hidden message: a two-byte marker "Uz", the text length as a big-endian 32-bit value and
// the text bytes, laid bit by bit (most significant first) into the lowest bit of the blue
// channel of every pixel in raster order, then green, then red.

#include "LargeBuffer.h"
#include "Pixels.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mirovant {

inline constexpr std::uint8_t kMarker0 = 0x55; // 'U'
inline constexpr std::uint8_t kMarker1 = 0x7A; // 'z'
inline constexpr int kHeaderBytes = 6;

// Text characters a width x height picture can carry: (3 * W * H) / 8 - 6, truncated toward
// zero. Computed in 64 bits, so it is exact for any picture; <= 0 means too small for any text.
std::int64_t maxChars(std::int64_t width, std::int64_t height);

// The n + 6 message bytes for a text of n bytes.
std::vector<std::uint8_t> buildMessage(std::span<const std::uint8_t> text);

// Hides text in a width x height walk of the surface and reports progress: position 0, one step
// every (B / 100) stream bits where B = (n + 6) * 8 (none while B < 100), position 0 at the end.
// Only the places of the stream's bits are written. Returns false, writing nothing and leaving
// the progress untouched, when the text does not fit (n > maxChars) or the walk is empty.
bool embedMessage(std::span<const std::uint8_t> text, PixelSurface& surface, int width, int height,
                  ProgressSink& progress);

// The same on contiguous 24-bit pixels; the pixels and progress steps are identical to the
// surface walk over the same picture.
bool embedMessage(std::span<const std::uint8_t> text, const Pixels24& pixels,
                  ProgressSink& progress);

// Reads a hidden text out of a width x height walk. Progress: position 0, one step every
// N / 100 pixels over the whole picture (none while N < 100), position 0; then, if the marker
// is found, position 0 and one step every B / 100 stream bits. The caller sets the position to
// 0 when it is done. Returns the TextLength bytes, or nothing when the marker is missing, the
// picture has fewer than 16 pixels, or the stored length does not fit the picture's capacity.
// Never reads outside the walk and never allocates more than the text.
std::optional<std::vector<std::uint8_t>> extractMessage(const PixelSurface& surface, int width,
                                                        int height, ProgressSink& progress);

// The same on contiguous 24-bit pixels, reading only the pixels that hold the message.
std::optional<Bytes> extractMessage(const Pixels24& pixels, ProgressSink& progress);

// ---- pictures streamed from a file -----------------------------------------------------------
// The message lives in the top rows of a picture. These functions work on a view `top` that
// holds only the first rows of a top.width x height picture, so a large file need not be read
// whole.

// How many rows from the top hold the stream of a text of textBytes bytes (the header alone
// for 0): every row the encoder may write and the decoder reads.
int messageRows(std::uint64_t textBytes, int width, int height);

// The stored text length, when the top rows (at least messageRows(0, ...)) hold the marker and
// a length that fits the picture; nothing otherwise. Reports no progress.
std::optional<std::uint32_t> readTextLength(const Pixels24& top, int height);

// embedMessage and extractMessage on the top rows; they need at least messageRows(n, ...) rows,
// and refuse (false, nothing) with fewer.
bool embedMessage(std::span<const std::uint8_t> text, const Pixels24& top, int height,
                  ProgressSink& progress);
std::optional<Bytes> extractMessage(const Pixels24& top, int height, ProgressSink& progress);

} // namespace mirovant
