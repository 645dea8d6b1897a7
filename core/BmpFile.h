#pragma once
// Reading and writing Windows bitmap files.

#include "Bitmap.h"
#include "FileError.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirovant {

// Reads a bitmap file into a 24-bit picture, pixel values exactly as stored for 24-bit files.
// A file of 0 bytes is the empty 0 x 0 picture. Throws FileError: CannotOpen, NotBitmap,
// ReadPastEnd, OutOfMemory.
Bitmap readBitmapFile(const std::string& path);

// The same for a whole file already in memory.
Bitmap decodeBitmap(std::span<const std::uint8_t> file);

// The 54 header bytes of the 24-bit file written for this picture.
std::vector<std::uint8_t> bitmapFileHeader(const Bitmap& bitmap);

// Writes the picture as a 24-bit bitmap file: 14-byte file header, 40-byte information header
// (width, height, resolution kept; image size = padded row x height; colour counts 0), rows
// bottom-up, padding bytes 0. The file is written whole to a temporary file beside the target
// and renamed over it only when complete, so a failure leaves an existing file as it was.
// Throws FileError: CannotCreate, WriteFailed.
void writeBitmapFile(const std::string& path, const Bitmap& bitmap);

} // namespace mirovant
