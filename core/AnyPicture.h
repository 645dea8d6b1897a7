#pragma once
// A picture in any format the tool reads (BMP, PNG), from a file or from a whole stream, and
// hiding a text in it or reading one back with the output in either format.
//
// Each pairing takes its cheapest road: a plain 24-bit BMP file to BMP streams only the rows the
// text needs (see PictureFile.h); PNG to PNG decodes and encodes row by row, holding only the
// rows the text needs, and so does PNG to a BMP file, which is written at the rows' offsets.
// Other changes of format hold the whole picture once.

#include "FileRead.h"
#include "LargeBuffer.h"
#include "OpenBitmap.h"
#include "PictureFile.h"
#include "PictureFormat.h"
#include "PictureSource.h"
#include "PngFile.h"
#include "SafeFile.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mirovant {

class AnyPicture {
public:
    // Opens the file at path once, tells its format by its first bytes and reads its headers
    // only. An empty file, and one that ends inside the headers it starts with, is no picture
    // (NotBitmap).
    // Throws FileError CannotOpen (with the system's reason), PictureRefusal (a foreign format,
    // a broken PNG), and what OpenBitmap and PngReader throw.
    explicit AnyPicture(const std::string& path);
    // A whole file already read (from a stream), a BMP decoded at once; the same errors but
    // CannotOpen.
    explicit AnyPicture(Bytes file);
    // A picture from a stream (standard input), accepted or refused as the same bytes by name
    // (see OpenedPicture::fromStream; without pixels only its size may be asked for); the
    // stream is not closed. The same errors but CannotOpen, and a stream's: ReadPastEnd,
    // TooLarge.
    static AnyPicture fromStream(int fd, bool pixels = true);
    ~AnyPicture();
    AnyPicture(AnyPicture&&) noexcept;

    PictureFormat format() const { return picture_->format(); }
    int width() const { return picture_->width(); }
    int height() const { return picture_->height(); }
    // PNG pictures only (nullptr otherwise): what the file holds, for notes about conversion.
    const PngReader* png() const { return picture_->png(); }
    // After hideText wrote a PNG from this PNG: the colour type written.
    std::optional<PngColor> pngWritten() const { return pngWritten_; }

private:
    AnyPicture() = default;
    friend HideResult hideIn(AnyPicture&, const std::string&, int, PictureFormat,
                             std::span<const std::uint8_t>, ProgressSink&, const FileCalls&);
    friend std::optional<Bytes> readHiddenText(AnyPicture&, ProgressSink&);
    friend bool readHiddenTextInPieces(AnyPicture&, ProgressSink&,
                                       const std::function<void(std::uint32_t)>&,
                                       const TextPieces&);

    std::string path_;             // empty for a stream
    std::unique_ptr<Bytes> bytes_; // a file given whole, or a PNG read whole to be written over
    std::unique_ptr<OpenedPicture> picture_;
    std::optional<PngColor> pngWritten_;
};

// True when a file written to the open descriptor fd may go to it at offsets from where it
// stands: a regular file not opened to append. A PNG becomes a bitmap there without being held
// whole; to any other descriptor (a pipe) the bitmap's bottom row goes first, and the whole
// picture is held for it.
bool writableAtOffsets(int fd);

// The most a caller should let a bitmap held whole for a stream take (see above).
inline constexpr std::uint64_t kMaxStreamedBitmapBytes = std::uint64_t{64} << 20;

// Hides text in the picture and writes the result as `format`: to the file at out (through
// replaceFile, so a failure leaves it as it was; out may be the picture's own file), or to the
// open descriptor outFd when it is >= 0 (standard output; out then only names it). TooLong,
// with nothing written and no progress, when the text does not fit. The picture must not be
// used again. Throws what the readers and writers throw, each FileError with its role (the
// picture's or the output's); CannotCreate when the picture is too large for a BMP file.
HideResult hideText(AnyPicture& picture, const std::string& out, int outFd, PictureFormat format,
                    std::span<const std::uint8_t> text, ProgressSink& progress,
                    const FileCalls& calls = systemFileCalls());

// The hidden text, or nothing when the picture holds none; progress as extractMessage reports
// it. A file is read only as far as the pixels that hold the text (an interlaced PNG to its last
// pass, keeping only those rows).
std::optional<Bytes> readHiddenText(AnyPicture& picture, ProgressSink& progress);
// The same a piece at a time, holding a band of rows, not the text (see PictureSource.h).
bool readHiddenTextInPieces(AnyPicture& picture, ProgressSink& progress,
                            const std::function<void(std::uint32_t)>& length,
                            const TextPieces& pieces);

} // namespace mirovant
