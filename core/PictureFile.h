#pragma once
// Hiding a text in a bitmap file and reading it back without holding the whole picture.
//
// The message lives in the top rows of a picture, which a bottom-up file stores last. For plain
// 24-bit files only those rows are read; the written file takes the other rows straight from the
// input file (copied by the kernel where it can), so a large picture costs little memory and
// little more time than a copy. Other encodings are read whole and written as plain 24-bit.
// Either way the file written is byte for byte the one writeBitmapFile gives for the picture
// readBitmapFile reads, with the text embedded.

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "OpenBitmap.h"
#include "Progress.h"
#include "SafeFile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace mirovant {

// A bitmap file opened for hiding or reading a text, its headers checked. Plain 24-bit files
// stay open and unread; other encodings (and an empty file) are decoded at once, from the
// descriptor already open.
class PictureFile {
public:
    // Throws FileError: CannotOpen (path as given), NotBitmap, ReadPastEnd, std::bad_alloc.
    explicit PictureFile(const std::string& path);
    // The same for a file already open. Throws FileError ReadPastEnd, std::bad_alloc.
    explicit PictureFile(OpenBitmap file);

    int width() const { return width_; }
    int height() const { return height_; }
    // True when only the rows a message needs are ever read (plain 24-bit files).
    bool streamed() const { return file_.has_value(); }

    // Streamed files only:
    // The first `rows` rows from the top as a picture of that height, padding cleared.
    // Throws FileError ReadPastEnd, std::bad_alloc.
    Bitmap topRows(int rows) const;
    // Appends the rows below the first `rows` to sink as a bottom-up file stores them, padding
    // cleared. Throws FileError WriteFailed, ReadPastEnd.
    void copyLowerRows(FileSink& sink, int rows) const;
    // True when sink writes into this very file (a save in place onto the picture itself).
    bool writtenOverBy(const FileSink& sink) const { return file_ && sink.overwrites(file_->fd()); }

    // Not streamed: the decoded picture.
    Bitmap& decoded() { return whole_; }
    // Streamed: the open file.
    const OpenBitmap& file() const { return *file_; }

private:
    std::optional<OpenBitmap> file_; // streamed files
    int width_ = 0;
    int height_ = 0;
    Bitmap whole_; // the decoded picture when not streamed
};

enum class HideResult { Hidden, TooLong };

// Hides text in the picture and writes the result to out (which may be the picture's own path:
// the old file is read until the new one is renamed over it), through replaceFile's temporary
// file, flush and rename. Progress as embedMessage reports it. TooLong, with nothing written and
// no progress, when the text does not fit (n > maxChars). The picture must not be used again.
// Throws FileError: CannotCreate (out as given, also for a picture too large for the format),
// WriteFailed, ReadPastEnd, std::bad_alloc.
HideResult hideInBitmapFile(PictureFile& picture, const std::string& out,
                            std::span<const std::uint8_t> text, ProgressSink& progress,
                            const FileCalls& calls = systemFileCalls());

// The hidden text, or nothing when the picture holds none; progress as extractMessage reports
// it. Throws FileError ReadPastEnd, std::bad_alloc.
std::optional<Bytes> readHiddenText(PictureFile& picture, ProgressSink& progress);

// The check after a save: true when the file at path is the one writeBitmapFile writes for
// bitmap (the same headers and length) and the text hidden in it is exactly text. False when
// the file cannot be opened or read, and for an empty picture. Throws nothing but
// std::bad_alloc.
bool fileCarriesText(const std::string& path, const Bitmap& bitmap,
                     std::span<const std::uint8_t> text);

} // namespace mirovant
