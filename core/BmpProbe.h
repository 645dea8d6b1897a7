#pragma once
// A bitmap file's headers, read without its pixels: the picture's size and what its decoded
// pixels would take are known at once, whatever the file declares.

#include "BmpLayout.h"
#include "OpenBitmap.h"

#include <cstdint>
#include <string>

namespace mirovant {

// Opens a bitmap file for a caller that needs a picture: as OpenBitmap, which takes an empty
// file as the 0 x 0 picture, except that an empty file and one too short for the headers it
// starts with are refused as NotBitmap. Only the headers are read.
// Throws FileError: CannotOpen (path as given; reason errno, EISDIR for a folder, 0 for another
// file that is not a regular file), NotBitmap, ReadPastEnd.
OpenBitmap openPicture(const std::string& path);

// Bytes the decoded 24-bit picture takes in memory: padded rows times height.
std::uint64_t decodedBytes(const BmpLayout& layout);

// Decoded pixels past this size are not worth a preview.
inline constexpr std::uint64_t kMaxPreviewPixelBytes = std::uint64_t{256} << 20;

// True when the headers of the picture file at path (a bitmap or a PNG) declare a picture whose
// decoded 24-bit pixels pass kMaxPreviewPixelBytes: a preview shows its size only. False when
// they do not, and when the headers cannot be read (the reader then says why).
bool tooLargeToPreview(const std::string& path);

} // namespace mirovant
