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

// The part of a picture that holds its first `pixels` pixels from the top, row by row: the
// first `rows` rows, cut to `width` pixels (less than the picture's only when one row holds them
// all).
struct TopWindow {
    int width = 0;
    int rows = 0;
};
TopWindow topWindow(int width, int height, std::uint64_t pixels);

// The codes of RLE pixel data, handed out a piece at a time.
class RleCodes {
public:
    virtual ~RleCodes() = default;
    // The next n bytes (n <= 258), or nullptr when fewer are left.
    virtual const std::uint8_t* take(std::size_t n) = 0;
};

// Decodes an RLE picture (layout.encoding Rle8 or Rle4) from its codes, keeping only the window:
// the same pixels decodeBmpPixels gives there, in a window.width x window.rows picture, with
// memory for the window alone. file holds the palette at layout.paletteOffset. A top-down file
// stops once the window is painted; a bottom-up one stores the top rows last and is read to its
// end. Throws std::bad_alloc when the window's memory cannot be had.
Bitmap decodeRleTop(const BmpLayout& layout, std::span<const std::uint8_t> file, RleCodes& codes,
                    TopWindow window);

// Completes a picture whose 24-bit rows were copied in one block as stored: reverses the rows
// of a top-down file and clears the row padding (files may carry anything there).
void finishPlain24(Bitmap& bitmap, bool topDown);

} // namespace mirovant
