#pragma once
// Writing a picture held in memory: to a file, or to the bytes of a file, as BMP or PNG.

#include "LargeBuffer.h"
#include "PictureFormat.h"
#include "PictureSource.h"
#include "SafeFile.h"

#include <string>

namespace mirovant {

// The format a file's name asks for: PNG for a name ending in .png (any case), BMP otherwise.
PictureFormat formatForName(const std::string& name);

// Writes the picture in `format`: a 24-bit BMP (alpha left out), or an 8-bit PNG, RGBA when the
// picture has alpha, with the chunks of the PNG it was read from (else its resolution as pHYs).
// Through replaceFile, so a failure leaves an existing file as it was.
// Throws FileError: CannotCreate (path as given; also an empty picture, or one too large for a
// BMP file), WriteFailed.
void writePicture(const std::string& path, const Picture& picture, PictureFormat format,
                  const FileCalls& calls = systemFileCalls());

// The bytes of the file writePicture writes. Throws FileError CannotCreate (an empty picture, or
// one too large for a BMP file), std::bad_alloc.
Bytes pictureBytes(const Picture& picture, PictureFormat format);

// The same bytes handed to out in order, piece by piece: a BMP's header and then its pixel
// memory as it lies, a PNG as it is compressed. Throws what pictureBytes throws, and what out
// throws.
void writePictureTo(const ByteWriter& out, const Picture& picture, PictureFormat format);

} // namespace mirovant
