#pragma once
// Turning a bitmap file's pixel data into the 24-bit picture the hiding core works on.
//
// Rules, fixed so that the same file always gives the same pixels:
// - 24 bits: the bytes exactly as stored.
// - Palette (1, 2, 4, 8 bits and RLE): the entry's blue, green, red; an index at or past the
//   palette's count is black (0, 0, 0).
// - 16 and 32 bits: each channel's field of n bits is widened or narrowed to 8 bits by bit
//   replication: the field's bits are repeated from the top down and the first 8 bits kept, so
//   a 5-bit v gives (v << 3) | (v >> 2), a 2-bit v gives v * 0x55, 0 stays 0 and the largest
//   value gives 255; a field of 8 bits or more keeps its top 8 bits (8 bits: v itself). Alpha
//   and unused bits are dropped.
// - RLE8/RLE4: the picture starts as palette entry 0 everywhere; runs, absolute runs and deltas
//   paint inside the picture only (what falls past a row's end or the last row is dropped); the
//   data ends at end-of-bitmap, at the end of the file, or at a code cut short.

#include "Bitmap.h"
#include "BmpLayout.h"

#include <cstdint>
#include <span>

namespace mirovant {

// Decodes the pixels of a file whose headers gave layout; file is the whole file. The layout
// guarantees that everything read lies inside file. Throws std::bad_alloc when the picture's
// memory cannot be had.
Bitmap decodeBmpPixels(const BmpLayout& layout, std::span<const std::uint8_t> file);

// Completes a picture whose 24-bit rows were copied in one block as stored: reverses the rows
// of a top-down file and clears the row padding (files may carry anything there).
void finishPlain24(Bitmap& bitmap, bool topDown);

} // namespace mirovant
