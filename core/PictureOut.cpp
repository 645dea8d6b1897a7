/*
 * Writes a picture held in memory as BMP or PNG, to a path through replaceFileWith, to a byte
 * writer, or into one buffer. All three share writePictureTo's and writePngOf's choices.
 */
#include "PictureOut.h"

#include "BmpFile.h"
#include "FileError.h"
#include "PngFile.h"

#include <algorithm>
#include <cctype>

namespace mirovant {

namespace {

// What a PNG copy keeps of the picture: its alpha and chunks when it was a PNG itself.
void writePngOf(const ByteWriter& out, const Picture& picture) {
    // Alpha and chunks are kept only when the picture came from a PNG; a bitmap's pixels are
    // written without them.
    const bool png = picture.format == PictureFormat::Png;
    writePng(out, picture.pixels, png && picture.hasAlpha() ? picture.alpha.data() : nullptr,
             png ? picture.chunks.get() : nullptr);
}

} // namespace

PictureFormat formatForName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Compared on a lowercased copy, so "SHOT.PNG" is PNG while "shot.png.bak" is BMP.
    return lower.ends_with(".png") ? PictureFormat::Png : PictureFormat::Bmp;
}

void writePicture(const std::string& path, const Picture& picture, PictureFormat format,
                  const FileCalls& calls) {
    // The BMP writer keeps its own checks for empty or oversized pictures.
    if (format == PictureFormat::Bmp) return writeBitmapFile(path, picture.pixels, calls);
    const Bitmap& pixels = picture.pixels;
    // Refused before replaceFileWith, so no temporary file is made.
    if (pixels.empty()) throw makeFileError(FileErrc::CannotCreate, path);
    replaceFileWith(
        path, pngSizeBound(pixels.width(), pixels.height(), picture.hasAlpha()),
        [&](FileSink& sink) {
            writePngOf([&](std::span<const std::uint8_t> bytes) { sink.write(bytes); }, picture);
        },
        calls);
}

void writePictureTo(const ByteWriter& out, const Picture& picture, PictureFormat format) {
    const Bitmap& pixels = picture.pixels;
    if (format == PictureFormat::Png) {
        if (pixels.empty()) throw makeFileError(FileErrc::CannotCreate);
        writePngOf(out, picture);
        return;
    }
    // Any format but PNG is written as BMP.
    if (!canWriteBitmapFile(pixels.width(), pixels.height()))
        throw makeFileError(FileErrc::CannotCreate);
    out(bitmapFileHeader(pixels.width(), pixels.height(), pixels.resolution));
    out({pixels.data(), pixels.dataSize()});
}

Bytes pictureBytes(const Picture& picture, PictureFormat format) {
    Bytes out;
    const Bitmap& pixels = picture.pixels;
    // Reserved only when the header and pixels can be written; otherwise writePictureTo throws
    // before anything is appended.
    if (format == PictureFormat::Bmp && canWriteBitmapFile(pixels.width(), pixels.height()))
        out.reserve(kBitmapFileHeaderBytes + pixels.dataSize());
    writePictureTo(
        [&](std::span<const std::uint8_t> bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
        },
        picture, format);
    return out;
}

} // namespace mirovant
