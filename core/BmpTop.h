#pragma once
// Reading a hidden text from a bitmap file through the fewest of its bytes: the message lives in
// the first pixels from the top, so only those are read and decoded, whatever the encoding and
// however large the picture declares itself.

#include "Bitmap.h"
#include "BmpLayout.h"
#include "LargeBuffer.h"
#include "OpenBitmap.h"
#include "Pixels.h"
#include "Progress.h"

#include <cstdint>
#include <optional>

namespace mirovant {

// The first `pixels` pixels of the picture in an open (non-empty) file, as a picture of
// topWindow(width, height, pixels): the same pixels readBitmapFile gives there.
// Uncompressed files give only the bytes of those pixels (of one row, the pixels alone); RLE
// codes are read a piece at a time, only the window kept. Throws FileError ReadPastEnd,
// std::bad_alloc.
Bitmap readTopPixels(const OpenBitmap& file, std::uint64_t pixels);

// The hidden text of the picture in an open (non-empty) file, or nothing when it holds none, as
// extractMessage finds it in the whole picture (progress the same), from the message's pixels
// alone: memory and reading in proportion to the text, not the picture. Throws FileError
// ReadPastEnd, std::bad_alloc.
std::optional<Bytes> readHiddenTextAt(const OpenBitmap& file, ProgressSink& progress);

} // namespace mirovant
