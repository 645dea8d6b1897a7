#pragma once
// PNG pictures through libspng, read and written row by row from the top, so that a text in the
// top rows costs only those rows in memory.
//
// Every colour type and bit depth is read (grey, RGB, palette, with alpha, 1 to 16 bits, Adam7)
// as 8-bit RGB, or RGBA when the picture has transparency (an alpha channel or a tRNS chunk);
// no gamma is applied. 16-bit samples become 8 bits as ImageMagick gives them (v / 257, the
// fraction dropped). Pictures are written as 8-bit RGB or RGBA.

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "Pixels.h"
#include "Progress.h"
#include "SafeFile.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct spng_ctx;
struct spng_unknown_chunk;

namespace mirovant {

// Limits against hostile files: the largest single chunk taken besides the image data (an ICC
// profile, a text) and the most all such chunks may take together, after decompression.
inline constexpr std::size_t kPngChunkLimit = std::size_t{16} << 20;
inline constexpr std::size_t kPngChunkCacheLimit = std::size_t{64} << 20;
// A picture is taken only when its file can plausibly hold it: its uncompressed rows at most
// this many times the file's length (deflate's best ratio), plus a small picture for free.
inline constexpr std::uint64_t kPngMaxInflation = 1032;
inline constexpr std::uint64_t kPngFreeBytes = 1 << 20;

enum class PngColor : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

class PngReader {
public:
    // Opens the PNG file at path and reads its chunks up to the image data. An interlaced
    // picture spreads its top rows over the whole file: its first row decodes it whole.
    // Throws FileError CannotOpen (path as given, with the system's reason), PictureRefusal
    // BrokenPng or TooLarge, FileError OutOfMemory.
    explicit PngReader(const std::string& path);
    // The same for a whole file in memory; bytes must stay valid while the reader lives.
    explicit PngReader(std::span<const std::uint8_t> bytes);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    PngColor color() const { return color_; }
    int bitDepth() const { return bitDepth_; }
    bool interlaced() const { return interlaced_; }
    // Rows come with alpha: the picture has an alpha channel or a tRNS chunk.
    bool alpha() const { return alpha_; }
    // Rows are the file's own samples: 8-bit RGB or RGBA without a tRNS chunk.
    bool keptAsIs() const;
    int channels() const { return alpha_ ? 4 : 3; }

    // The next row from the top, width * channels() bytes of R, G, B (and A).
    // Throws PictureRefusal BrokenPng (damaged image data), FileError ReadPastEnd.
    void readRow(std::uint8_t* out);
    // The next top.height rows into 24-bit pixels, and their alpha (width bytes a row) into
    // alpha when not null.
    void readRows(const Pixels24& top, std::uint8_t* alpha);
    int rowsRead() const { return rowsRead_; }

    // After the last row: reads and checks the rest of the file (chunks after the image data).
    void finish();
    // Before the last row: checks the checksums of the image data chunks read so far, to
    // their ends.
    // Throws PictureRefusal BrokenPng, FileError ReadPastEnd.
    void checkChunksRead() const;

    // Resolution in pixels per metre from a pHYs chunk in metres; 0 x 0 otherwise.
    Resolution resolution() const;

private:
    friend class PngWriter;
    void start();
    void decodeWhole();
    [[noreturn]] void fail(int error) const;
    void readAtOffset(std::uint8_t* into, std::size_t size, std::uint64_t offset) const;

    spng_ctx* ctx_ = nullptr;
    std::FILE* file_ = nullptr;
    std::span<const std::uint8_t> memory_; // a file in memory, when file_ is null
    int width_ = 0;
    int height_ = 0;
    PngColor color_ = PngColor::Rgb;
    int bitDepth_ = 8;
    bool alpha_ = false;
    int format_ = 0; // the libspng output format rows are decoded to
    int rowsRead_ = 0;
    std::uint64_t fileSize_ = 0;
    std::vector<std::uint8_t> wide_; // one row of 16-bit samples before rounding
    bool interlaced_ = false;
    std::size_t stride_ = 0; // bytes of one decoded row
    LargeBlock whole_;       // interlaced pictures: every row, decoded at once
};

class PngWriter {
public:
    // Starts an 8-bit RGB (or RGBA) PNG of width x height on sink. From `from`, when given, it
    // takes the chunks that change how the picture looks or is measured (gAMA, cHRM, sRGB,
    // iCCP, pHYs) and the text chunks read so far; otherwise a pHYs chunk for resolution when
    // it is set. from must outlive the writer.
    // Throws FileError WriteFailed (from sink), OutOfMemory.
    PngWriter(FileSink& sink, int width, int height, bool alpha, const PngReader* from,
              Resolution resolution = {});
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next row, width * (3 or 4) bytes of R, G, B (and A).
    void writeRow(const std::uint8_t* row);
    // The next row from 24-bit pixels and, for an RGBA file, width alpha bytes.
    void writeRow(const std::uint8_t* bgr, const std::uint8_t* alpha);
    // After the last row: text chunks `from` holds after its image data, then the end.
    void finish(const PngReader* from);

private:
    static int writeBytes(spng_ctx*, void* user, void* data, std::size_t size);
    void check(int error);
    // Passes on the text chunks of from, from the first-th on, to be written at location.
    void keepTexts(const PngReader* from, std::size_t first, int location);

    struct TextChunks {
        std::vector<std::vector<std::uint8_t>> bodies;
        std::vector<spng_unknown_chunk> chunks;
    };

    spng_ctx* ctx_ = nullptr;
    FileSink& sink_;
    int width_;
    bool alpha_;
    std::size_t textsWritten_ = 0;
    std::vector<TextChunks> textChunks_;
    std::vector<std::uint8_t> row_;
    std::exception_ptr sinkError_;
};

// The top rows of a picture as 24-bit pixels with their alpha: a view over `rows` rows of a
// walk `height` rows tall.
struct TopRows {
    TopRows(int width, int rows, bool withAlpha);
    Pixels24 pixels() { return {bgr.get(), width, rows, std::ptrdiff_t(width) * 3}; }
    std::uint8_t* alphaRow(int y) {
        return alpha.empty() ? nullptr : &alpha[std::size_t(y) * width];
    }
    int width;
    int rows;
    LargeBlock bgr;
    std::vector<std::uint8_t> alpha;
};

// The text hidden in a PNG picture, decoding only the rows that hold it (and checking the
// checksums of the chunks read for them). Progress: when the text needs more rows than its
// header, position 0 to 100 as they are read; then as extractMessage reports it. Nothing when
// the picture holds none.
// Throws what PngReader::readRow throws, FileError OutOfMemory.
std::optional<Bytes> readHiddenText(PngReader& png, ProgressSink& progress);

// Hides text in the picture and writes it as PNG to sink, row by row: only the rows the text
// needs are held in memory. Alpha and the chunks PngWriter keeps are kept. Progress: position 0
// to 100 over the rows read for the text and then every row written, 0 at the end. False, with
// nothing written and no progress, when the text does not fit.
// Throws what PngReader and PngWriter throw.
bool hideInPng(PngReader& png, std::span<const std::uint8_t> text, FileSink& sink,
               ProgressSink& progress);

// The whole picture as 24-bit pixels (alpha left out), its pHYs resolution kept.
Bitmap readWholePng(PngReader& png);

// Writes a 24-bit picture as an 8-bit RGB PNG, its resolution as pHYs.
void writePng(FileSink& sink, const Bitmap& bitmap);

} // namespace mirovant
