#pragma once
// Reading and writing Windows bitmap files.
//
// Reading takes the common variants (see BmpLayout.h for the list and BmpDecode.h for how each
// becomes 24-bit pixels); 24-bit files keep their pixel values exactly. Writing always gives a
// plain 24-bit file, so a text hidden in the pixels survives saving.

#include "Bitmap.h"
#include "FileError.h"
#include "SafeFile.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirovant {

// Reads a bitmap file into a 24-bit picture, pixel values exactly as stored for 24-bit files,
// resolution kept. A file of 0 bytes is the empty 0 x 0 picture. Headers are checked and the
// pixel data proven to lie inside the file (by its real length) before pixel memory is taken.
// Throws FileError: CannotOpen (path as given, also for a folder or device), NotBitmap,
// ReadPastEnd, std::bad_alloc.
Bitmap readBitmapFile(const std::string& path);

// The same for a whole file already in memory. Throws FileError: NotBitmap, ReadPastEnd,
// std::bad_alloc.
Bitmap decodeBitmap(std::span<const std::uint8_t> file);

// The headers of every file writeBitmapFile writes.
inline constexpr std::uint32_t kBitmapFileHeaderBytes = 54;

// True when a width x height picture can be written: not empty, and its file stays within the
// 32-bit size fields of the format (headers plus pixel data below 4 GiB).
bool canWriteBitmapFile(int width, int height);

// The 54 header bytes of the 24-bit file written for a width x height picture: "BM", file
// size, 0, 0, offset 54; a 40-byte information header with width, positive height (rows
// bottom-up), 1 plane, 24 bits, no compression, image size = padded row x height, the given
// resolution and colour counts 0. Only meaningful when canWriteBitmapFile(width, height).
std::vector<std::uint8_t> bitmapFileHeader(int width, int height, Resolution resolution);

// Writes the picture as a 24-bit bitmap file: the header above, then the rows bottom-up with
// zero padding. The file is written whole to a temporary file beside the target and renamed
// over it only when complete and flushed (see replaceFile), so a failure leaves an existing file
// as it was. An empty picture, or one too large for the format, is refused before anything is
// touched with CannotCreate. calls lets tests make a system call fail.
// Throws FileError: CannotCreate (path as given), WriteFailed.
void writeBitmapFile(const std::string& path, const Bitmap& bitmap,
                     const FileCalls& calls = systemFileCalls());

} // namespace mirovant
