#pragma once
// Hiding a text in a picture's pixels and reading it back: the fast path the program runs, on
// contiguous 24-bit pixels. The layout is in MessageFormat.h; the pixels, texts and progress
// calls are those of the reference walk (ReferenceWalk.h) over the same picture.

#include "LargeBuffer.h"
#include "MessageFormat.h"
#include "Pixels.h"
#include "Progress.h"

#include <cstdint>
#include <optional>
#include <span>

namespace mirovant {

// `pixels` is a whole picture, or, given pictureHeight, only the first rows of a picture
// pixels.width x pictureHeight (a picture streamed from a file: the message lives in the top
// rows, so a large file need not be read whole). Such a view needs at least messageRows(n, ...)
// rows; with fewer, both functions refuse (false, nothing).

// Hides text and reports progress: position 0, one step every (B / 100) stream bits where
// B = (n + 6) * 8 (none while B < 100), position 0 at the end. Only the places of the stream's
// bits are written. Returns false, writing nothing and leaving the progress untouched, when the
// text does not fit (n > maxChars) or the picture is empty.
bool embedMessage(std::span<const std::uint8_t> text, const Pixels24& pixels,
                  ProgressSink& progress, std::optional<int> pictureHeight = std::nullopt);

// Reads a hidden text, reading only the pixels that hold the message. Progress: position 0, one
// step every N / 100 pixels of the whole picture (none while N < 100), position 0; then, if the
// marker is found, position 0 and one step every B / 100 stream bits. The caller sets the
// position to 0 when it is done. Returns the stored bytes, or nothing when the marker is
// missing, the picture has fewer than 16 pixels, or the stored length does not fit the
// picture's capacity. Never allocates more than the text.
std::optional<Bytes> extractMessage(const Pixels24& pixels, ProgressSink& progress,
                                    std::optional<int> pictureHeight = std::nullopt);

// The stored text length, when the top rows of a top.width x height picture (at least
// messageRows(0, ...)) hold the marker and a length that fits the picture; nothing otherwise.
// Reports no progress.
std::optional<std::uint32_t> readTextLength(const Pixels24& top, int height);

} // namespace mirovant
