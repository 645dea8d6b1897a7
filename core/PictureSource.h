#pragma once
// A picture to read a hidden text from, whatever holds it: a BMP file, a PNG file (or a PNG
// file's bytes in memory) or a picture in memory. The hidden-text read, the read-back after a
// save and the capacity are written once, over this interface; a source gives only what a
// format must: its size, its rows from the top on demand, and the whole picture with what a
// copy written from it keeps (resolution, alpha, PNG chunks).

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "OpenBitmap.h"
#include "PictureFormat.h"
#include "Pixels.h"
#include "PngFile.h"
#include "Progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace mirovant {

// A picture in memory, with what a copy written from it keeps.
struct Picture {
    PictureFormat format = PictureFormat::Bmp; // the format it was read from
    Bitmap pixels;                             // its resolution included
    Bytes alpha; // a PNG with transparency: width bytes a row, top row first; else empty
    std::shared_ptr<const PngChunks> chunks; // a PNG: the chunks a copy keeps; else null

    bool hasAlpha() const { return !alpha.empty(); }
};

// The first pixels of a picture from the top, as the hiding code walks them.
struct TopPixels {
    Pixels24 walk;                // walk.width is the picture's width; rows as many as read
    std::shared_ptr<Bitmap> held; // the memory walk points into, unless it is the picture's own
};

// A picture's rows from the top, read in order a band at a time and not held after.
class RowBands {
public:
    virtual ~RowBands() = default;
    // The next rows, at most `rows` of them (fewer only at the bottom): a view valid until the
    // next call. Throws what the source's reads throw.
    virtual Pixels24 next(int rows) = 0;
    // After the last band: the bytes read for it are checked where the format has checksums.
    virtual void checkRead() {}
};

class PictureSource {
public:
    virtual ~PictureSource() = default;
    virtual PictureFormat format() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // At least the first `pixels` pixels from the top (all, for a picture that has fewer).
    // A source that decodes rows at length (PNG) shows them on rows: position 0, then up to 100
    // as the rows not read before are read. Others leave it untouched.
    // Throws FileError ReadPastEnd, PictureRefusal BrokenPng, std::bad_alloc.
    virtual TopPixels top(std::uint64_t pixels, ProgressSink& rows) = 0;
    // After the last top(): the bytes read for it are checked where the format has checksums.
    virtual void checkRead() {}
    // The rows from the top once more, for a walk that holds only a band of them at a time; null
    // where the format cannot start again (the caller then holds what top() gives).
    virtual std::unique_ptr<RowBands> bands() { return nullptr; }
};

// A picture in memory; the walk is the picture itself, no copy.
class MemorySource final : public PictureSource {
public:
    MemorySource(const Bitmap& bitmap, PictureFormat format = PictureFormat::Bmp)
        : bitmap_(bitmap), format_(format) {}
    PictureFormat format() const override { return format_; }
    int width() const override { return bitmap_.width(); }
    int height() const override { return bitmap_.height(); }
    TopPixels top(std::uint64_t pixels, ProgressSink& rows) override;
    std::unique_ptr<RowBands> bands() override;

private:
    const Bitmap& bitmap_;
    PictureFormat format_;
};

// A bitmap file, open and its headers checked (a non-empty file): only the pixels asked for are
// read and decoded (BmpTop.h).
class BmpFileSource final : public PictureSource {
public:
    explicit BmpFileSource(const OpenBitmap& file) : file_(file) {}
    PictureFormat format() const override { return PictureFormat::Bmp; }
    int width() const override { return file_.layout().width; }
    int height() const override { return file_.layout().height; }
    TopPixels top(std::uint64_t pixels, ProgressSink& rows) override;

private:
    const OpenBitmap& file_;
};

// A PNG picture, decoded row by row from the top as far as it is asked for.
class PngSource final : public PictureSource {
public:
    // reopen, when given, makes a new reader of the same file, at its start.
    explicit PngSource(PngReader& png, std::function<std::unique_ptr<PngReader>()> reopen = {})
        : png_(png), reopen_(std::move(reopen)) {}
    PictureFormat format() const override { return PictureFormat::Png; }
    int width() const override { return png_.width(); }
    int height() const override { return png_.height(); }
    TopPixels top(std::uint64_t pixels, ProgressSink& rows) override;
    void checkRead() override { png_.checkChunksRead(); }
    std::unique_ptr<RowBands> bands() override;

private:
    PngReader& png_;
    std::function<std::unique_ptr<PngReader>()> reopen_;
    std::shared_ptr<Bitmap> rows_; // the rows read so far
};

// A picture file opened once: its format told by its first bytes, its headers read, from the
// one descriptor. An empty file is a BMP of 0 x 0 pixels (source() must not be asked of it).
// Throws FileError CannotOpen (path as given, with the system's reason), PictureRefusal (a
// foreign format, a broken PNG), what OpenBitmap and PngReader throw.
class OpenedPicture {
public:
    explicit OpenedPicture(const std::string& path);
    // A whole file in memory (bytes must outlive this): a PNG is read from it row by row, a
    // BMP decoded at once. Throws what PngReader and decodeBitmap throw.
    explicit OpenedPicture(std::span<const std::uint8_t> bytes);
    // A picture from a stream (standard input), accepted or refused as the same bytes by name:
    // a regular file read from its start is read as by name; a PNG from a pipe is read as far
    // as the rows asked for (PngReader); a bitmap from a pipe, whose top rows come last, has
    // its headers checked first, then is read no further than its pixel data (RLE codes to the
    // stream's end, at most kMaxStreamPictureBytes) into a temporary file without a name
    // (streamAsFile), and read from there as by name. Without pixels (only its size is asked
    // for) the pixel data is counted, not kept. The stream is not closed.
    // Throws what the readers throw, FileError ReadPastEnd (a read failed), TooLarge.
    static OpenedPicture fromStream(int fd, bool pixels = true);
    ~OpenedPicture();
    OpenedPicture(OpenedPicture&&) noexcept;

    PictureFormat format() const { return format_; }
    int width() const { return source_ ? source_->width() : 0; }
    int height() const { return source_ ? source_->height() : 0; }
    bool empty() const { return !source_; }
    PictureSource& source() { return *source_; }
    const OpenBitmap* bmpFile() const { return bmpFile_.get(); }
    PngReader* png() const { return png_.get(); }
    // A BMP from memory: its decoded pixels.
    Bitmap* decodedBmp() { return decoded_.get(); }

    // The whole picture with what a copy keeps; nothing may have been read before, and the
    // source may not be read after.
    // Throws what the readers throw, std::bad_alloc. Alpha is left out unless keepAlpha.
    Picture whole(bool keepAlpha = true);
    // The open bitmap file, taken out: this picture may not be used again.
    OpenBitmap takeBmpFile();

private:
    OpenedPicture() = default;
    // A regular file open for reading, taken over; path names it in messages.
    void openFile(int fd, const std::string& path);

    PictureFormat format_ = PictureFormat::Bmp;
    // Each behind a pointer: the source refers to it, and this object moves.
    std::unique_ptr<OpenBitmap> bmpFile_;
    std::unique_ptr<PngReader> png_;
    std::unique_ptr<Bitmap> decoded_;
    std::unique_ptr<PictureSource> source_;
};

// The hidden text, or nothing when the picture holds none: only the pixels that hold the
// message are read. Progress: the rows a PNG decodes for a text longer than its header's rows
// (see top()), then as extractMessage reports it over the whole picture.
// Throws what the source throws.
std::optional<Bytes> readHiddenText(PictureSource& source, ProgressSink& progress);
// The same for a PNG picture.
std::optional<Bytes> readHiddenText(PngReader& png, ProgressSink& progress);

// Where a long hidden text goes, a piece at a time and in order.
using TextPieces = std::function<void(std::span<const std::uint8_t>)>;
// The most bytes handed to TextPieces at once.
inline constexpr std::size_t kTextPieceBytes = std::size_t{1} << 16;

// The hidden text as readHiddenText finds it, handed on in pieces as it is read: memory for a
// band of rows and a piece, not for the text or the picture (where the source has bands()).
// Once the header is read, length is called with the text's length (it may throw to refuse the
// text before any of it is read), then pieces with every byte of the text. Progress: position
// 0, then steps over the message's bits up to 100. Returns false, calling neither, when the
// picture holds no text. Throws what the source throws.
bool readHiddenTextInPieces(PictureSource& source, ProgressSink& progress,
                            const std::function<void(std::uint32_t)>& length,
                            const TextPieces& pieces);

// True when a text of textBytes bytes fits a width x height picture (MessageFormat's rule, in
// the one place every face asks it).
bool fitsPicture(std::uint64_t textBytes, int width, int height);

// The check after a save: true when the file at path is the picture this program writes for
// pixels in `format` (a BMP: the same headers and length; a PNG: the same size, with alpha when
// withAlpha) and the text hidden in it is exactly text. False when the file cannot be opened
// or read, and for an empty picture. Throws nothing but std::bad_alloc.
bool fileCarriesText(const std::string& path, PictureFormat format, const Bitmap& pixels,
                     bool withAlpha, std::span<const std::uint8_t> text);

} // namespace mirovant
