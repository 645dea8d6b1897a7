#pragma once
// PNG pictures through libspng, read and written row by row from the top, so that a text in the
// top rows costs only those rows in memory.
//
// Every colour type and bit depth is read (grey, RGB, palette, with alpha, 1 to 16 bits, Adam7)
// as 8-bit RGB, or RGBA when the picture has transparency (an alpha channel or a tRNS chunk);
// no gamma is applied. 16-bit samples become 8 bits as ImageMagick gives them (v / 257, the
// fraction dropped). Pictures are written as 8-bit RGB or RGBA, or keep a palette or grey when
// every colour still fits it.

#include "Bitmap.h"
#include "LargeBuffer.h"
#include "Pixels.h"
#include "Progress.h"
#include "SafeFile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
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
// The most one row may take, as stored or decoded (8-bit RGB or RGBA, 16-bit RGBA): the
// decoder holds a few rows at once, which a file of a few megabytes could otherwise make
// gigabytes. Two million pixels at 16 bits a sample, more than five million 8-bit RGB ones.
inline constexpr std::uint64_t kPngMaxRowBytes = std::uint64_t{16} << 20;
// An interlaced picture spreads every row over the whole file: the rows a command needs are
// kept while all of it is decoded. At least this much of the top is kept on the first decode, so
// that a text longer than its header's rows seldom needs a second one (a stream cannot give one).
inline constexpr std::size_t kPngInterlacedTopBytes = std::size_t{16} << 20;
// The most an interlaced picture may take held whole (8-bit RGB or RGBA), as writing it needs.
inline constexpr std::uint64_t kPngMaxHeldBytes = std::uint64_t{256} << 20;

enum class PngColor : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

// The chunks of a PNG picture that a picture written from it keeps: those that change how it
// looks or is measured, and its texts, each as stored. Plain data: it outlives the reader.
struct PngChunks {
    std::optional<std::uint32_t> gamma;               // gAMA, times 100000
    std::optional<std::array<std::uint32_t, 8>> chrm; // cHRM: white x, y, red x, y, green, blue
    std::optional<std::uint8_t> srgb;                 // sRGB rendering intent
    std::string iccpName;                             // iCCP (with a profile only)
    std::vector<std::uint8_t> iccpProfile;            // iCCP, uncompressed
    std::optional<std::array<std::uint32_t, 3>> phys; // pHYs: x, y, unit
    struct Text {
        char type[4];                   // tEXt, zTXt or iTXt
        std::vector<std::uint8_t> body; // the chunk's data as it is written
    };
    std::vector<Text> texts;
    std::size_t textsBeforeImage = 0; // texts[0 .. this) stood before the image data
};

class PngReader {
public:
    // Opens the PNG file at path and reads its chunks up to the image data. An interlaced
    // picture spreads its top rows over the whole file: its first row decodes all of it, keeping
    // the rows asked for (expectRows) and at least kPngInterlacedTopBytes of the top.
    // Throws FileError CannotOpen (path as given, with the system's reason), PictureRefusal
    // BrokenPng or TooLarge, std::bad_alloc.
    explicit PngReader(const std::string& path);
    // The same for a regular file already open for reading, which the reader takes over (and
    // closes, also when it throws); path names it in messages.
    PngReader(int fd, const std::string& path);
    // The same for a whole file in memory; bytes must stay valid while the reader lives.
    explicit PngReader(std::span<const std::uint8_t> bytes);
    // The same for a stream (a pipe, standard input) whose first bytes, head, were read already;
    // the stream is read only as far as the rows asked for, and stays open. A file too short for
    // its picture is refused as by name: the stream is read ahead that far (at most about 17 MB).
    PngReader(int stream, std::span<const std::uint8_t> head);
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
    // The open file read from; -1 for a file in memory and for a stream.
    int fd() const { return seekable_ ? fd_ : -1; }
    // A reader of an interlaced picture keeps the first `rows` rows when it decodes the picture
    // (at least kPngInterlacedTopBytes of them from the next row on). Rows past those kept are
    // read by decoding the file again from its start, keeping the next such share: a stream
    // refuses that (TooLarge, with the sizes).
    void expectRows(int rows);
    // A palette picture's colours as rows give them (R, G, B, A from the low byte up, A from
    // the tRNS chunk or 255); empty for other pictures.
    std::vector<std::uint32_t> palette() const;
    // Which of the 256 palette indices a non-interlaced palette picture's rows use, by a decode
    // of its own that leaves this reader where it is; empty when that cannot be told.
    std::vector<bool> paletteInUse() const;

    // The next row from the top, width * channels() bytes of R, G, B (and A).
    // Throws PictureRefusal BrokenPng (damaged image data), FileError ReadPastEnd.
    void readRow(std::uint8_t* out);
    // The next top.height rows into 24-bit pixels, and their alpha (width bytes a row) into
    // alpha when not null.
    void readRows(const Pixels24& top, std::uint8_t* alpha);
    int rowsRead() const { return rowsRead_; }

    // After the last row: reads and checks the rest of the file (chunks after the image data).
    void finish();
    // Before the last row: checks the checksum of the image data chunk being read, to its
    // end (those before it were checked as they ended). A stream is read on for it: no rows
    // may be read after this from a stream.
    // Throws PictureRefusal BrokenPng, FileError ReadPastEnd.
    void checkChunksRead();

    // Resolution in pixels per metre from a pHYs chunk in metres; 0 x 0 otherwise.
    Resolution resolution() const;
    // The file's length, and size of its bytes as stored from offset (within that length), read
    // without moving the decoder. Throws FileError ReadPastEnd (a file that shrank).
    // A file or memory only (atOffsets()): a stream is read once, in order.
    std::uint64_t fileSize() const { return fileSize_; }
    void readAtOffset(std::uint8_t* into, std::size_t size, std::uint64_t offset) const;
    bool atOffsets() const { return fd_ < 0 || seekable_; }
    // The chunks a written copy keeps, as read so far (texts after the image data only once
    // finish() has read them). Throws std::bad_alloc.
    PngChunks chunks() const;

private:
    void open(int fd, bool seekable);
    void start();
    // A new decoder started on the input; freed again when starting fails.
    void startContext();
    void restart();
    void decodePasses(int from, int keep);
    // Converts the pixels of one pass's scanline, as stored, into row `out` of kept_ (8-bit RGB
    // or RGBA as readRow gives them): those from x0 on, every step-th.
    void convertScanline(const std::uint8_t* scanline, std::uint8_t* out, int x0, int step) const;
    [[noreturn]] void fail(int error) const;
    // The input: the bytes handed to the decoder in order, each chunk followed on the way.
    static int readBytes(spng_ctx*, void* user, void* data, std::size_t size);
    std::size_t take(std::uint8_t* into, std::size_t size);
    bool fill(std::size_t size);
    void follow(const std::uint8_t* bytes, std::size_t size);
    bool readAhead(std::uint64_t offset, std::uint8_t* into, std::size_t size);

    spng_ctx* ctx_ = nullptr;
    int fd_ = -1;                          // a file or a stream
    bool seekable_ = false;                // a regular file, read at offsets
    bool ownsFd_ = false;                  // closed with the reader
    std::span<const std::uint8_t> memory_; // a file in memory, when fd_ is -1
    Bytes ahead_;                          // bytes read and not yet handed out, from aheadAt_ on
    std::size_t aheadAt_ = 0;
    std::uint64_t handed_ = 0;    // bytes handed to the decoder
    std::uint64_t fileSize_ = 0;  // for a stream: known once its end is seen, else the most
    bool ended_ = false;          // a stream's end was seen
    bool spent_ = false;          // a stream read past what the decoder took
    std::uint64_t chunkEnd_ = 8;  // where the chunk after the current one starts
    std::uint64_t dataStart_ = 0; // where the current chunk's data starts
    std::uint64_t dataEnd_ = 0;   // where the current chunk's checksum starts
    std::uint8_t header_[8]{};    // the next chunk's header as it comes
    std::uint8_t start_[26]{};    // the file's first bytes: its signature and header
    bool inIdat_ = false;         // the current chunk is image data
    unsigned long crc_ = 0;       // its checksum so far (a stream only)
    int width_ = 0;
    int height_ = 0;
    PngColor color_ = PngColor::Rgb;
    int bitDepth_ = 8;
    bool alpha_ = false;
    int format_ = 0; // the libspng output format rows are decoded to
    int rowsRead_ = 0;
    std::vector<std::uint8_t> wide_; // one row of 16-bit samples before rounding
    bool interlaced_ = false;
    std::size_t textsBeforeImage_ = 0;
    std::size_t stride_ = 0; // bytes of one decoded row
    int expected_ = 0;       // interlaced: rows asked for
    int keptFrom_ = 0;       // interlaced: the first row kept in kept_
    int keptRows_ = 0;       // interlaced: rows decoded and kept in kept_
    bool decoded_ = false;   // interlaced: the passes were decoded once
    LargeBlock kept_;        // interlaced: the rows kept, width * channels() bytes each
    // Interlaced: the passes are decoded as stored and only the kept rows converted, by these:
    // a palette's 256 entries as R, G, B, A (entries past the palette black), and the colour a
    // tRNS chunk makes transparent (grey in key_[0], else R, G, B) when the rows have alpha.
    std::array<std::uint8_t, 1024> entries_{};
    std::array<std::uint16_t, 3> key_{};
    bool keyed_ = false;
};

// Where a writer puts the bytes of a file, in order: a FileSink, or memory. Throws what the
// place it writes to throws.
using ByteWriter = std::function<void(std::span<const std::uint8_t>)>;

// Writes one chunk: its length, type (4 letters), body and checksum.
void writePngChunk(const ByteWriter& out, const char* type, std::span<const std::uint8_t> body);

// How a written PNG stores the rows it is given (R, G, B and alpha when the writer has it):
// 8-bit RGB or RGBA; 8-bit grey (with alpha) from R when every pixel is grey; or indices into
// a palette of at most 256 colours that holds every colour written, packed into 1, 2 or 4 bits
// when the palette is that small.
struct PngLayout {
    bool grey = false;
    std::vector<std::uint32_t> palette; // as PngReader::palette(); empty: no palette
    bool operator==(const PngLayout&) const = default;
};
PngColor writtenColor(const PngLayout& layout, bool alpha);
int writtenBitDepth(const PngLayout& layout);

// What the compression of a picture is chosen by: the file it came from, when there is one.
struct PngSourceFacts {
    std::uint64_t fileBytes = 0; // the whole file
    std::uint64_t rawBytes = 0;  // its rows as stored before compression, filter bytes included
};
PngSourceFacts sourceFacts(const PngReader& png);

// The filters tried on each row (libspng's SPNG_FILTER_CHOICE bits), the deflate strategy and
// level of the image data.
struct PngWriteSettings {
    int filters;
    int strategy;
    int level;
    // When not 0, unfiltered rows are compressed by the writer itself, deflate's search for a
    // match cut to this many candidates, which libspng has no setting for.
    int chain = 0;
};
// The settings for a picture written in `layout` from `source`: a palette or a flat drawing
// (its source compressed to under a fifth) unfiltered at a middle level, a palette's search for
// matches cut short, anything else (a photograph) adaptively filtered at a fast level that finds
// as much in noise.
PngWriteSettings choosePngSettings(const PngSourceFacts& source, const PngLayout& layout);

class PngWriter {
public:
    // Starts an 8-bit RGB (or RGBA) PNG of width x height on sink. From `kept`, when given, it
    // writes the chunks that change how the picture looks or is measured (gAMA, cHRM, sRGB,
    // iCCP, pHYs) and the texts that stood before the image data; otherwise a pHYs chunk for
    // resolution when it is set. kept must outlive the writer.
    // Throws FileError WriteFailed (from sink), std::bad_alloc.
    PngWriter(ByteWriter out, int width, int height, bool alpha, const PngChunks* kept,
              Resolution resolution = {});
    PngWriter(FileSink& sink, int width, int height, bool alpha, const PngChunks* kept,
              Resolution resolution = {});
    // The same in the given layout with the given settings.
    PngWriter(ByteWriter out, int width, int height, bool alpha, const PngChunks* kept,
              const PngLayout& layout, const PngWriteSettings& settings);
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    // The next row, width * (3 or 4) bytes of R, G, B (and A).
    void writeRow(const std::uint8_t* row);
    // The next row from 24-bit pixels and, for an RGBA file, width alpha bytes.
    void writeRow(const std::uint8_t* bgr, const std::uint8_t* alpha);
    // After the last row: the texts of `kept` not written yet, then the end. kept must outlive
    // the writer.
    void finish(const PngChunks* kept);

private:
    static int writeBytes(spng_ctx*, void* user, void* data, std::size_t size);
    void check(int error);
    // Passes on the texts of kept from the textsWritten_-th up to end, to be written at
    // location.
    void keepTexts(const PngChunks& kept, std::size_t end, int location);

    spng_ctx* ctx_ = nullptr;
    ByteWriter out_;
    int width_;
    bool alpha_;
    std::size_t textsWritten_ = 0;
    std::vector<std::vector<spng_unknown_chunk>> textChunks_;
    void start(int height, const PngChunks* kept, Resolution resolution, const PngLayout& layout,
               const PngWriteSettings& settings);
    void storeRow(const std::uint8_t* row);
    // The palette index of a colour (R, G, B, A from the low byte up).
    unsigned indexOf(std::uint32_t colour) const;

    // The rows compressed here rather than by libspng, in image data chunks.
    struct Deflate;
    std::unique_ptr<Deflate> deflate_;
    void compress(const std::uint8_t* data, std::size_t size, int flush);

    std::vector<std::uint8_t> row_;
    std::exception_ptr sinkError_;
    bool grey_ = false;
    int indexBits_ = 0;                  // a palette's index size; 0: none
    std::vector<std::uint32_t> keys_;    // a palette's colours by hash slot,
    std::vector<std::uint16_t> indices_; // and their indices + 1 (0: a free slot)
    std::vector<std::uint8_t> stored_;   // a row as stored, when not as given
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

// Reads rows [from, top.height) of the picture into top, showing progress: position 0, then
// up to 100 as the rows are read (out of top.height).
void readRowsShowing(PngReader& png, const Pixels24& top, int from, ProgressSink& progress);

// How the rows below the text were written: the source's compressed data copied (PngSplice.h),
// or why every row was compressed again.
enum class TailCopy : std::uint8_t {
    Copied,
    NotAsked,   // the whole rewrite was asked for
    Converted,  // samples other than 8-bit RGB or RGBA: every row is converted
    Interlaced, // Adam7 spreads the top rows over the whole image data
    NoTail,     // the text reaches the last rows
    NoBoundary, // no deflate block starts a window past the changed rows
    Unusual,    // a preset dictionary, data after the stream, a checksum, filter type or length
                // that does not hold: the whole rewrite reads it (and refuses what is broken)
};

// Hides text in the picture and writes it as PNG to sink, row by row: only the rows the text
// needs are held in memory (an interlaced picture whole, see holdWhole). Alpha and the chunks
// PngWriter keeps are kept; so is a palette or grey picture's colour type when every colour written
// still fits it (see PngLayout), else it is written as RGB or RGBA; the colour type written goes to
// `written` when given. Rows below the text keep the source's compressed data where that is proven
// exact (copyTail), else they are read and compressed again; the pixels are the same either way,
// and how it went is told in `way` when given. Progress: position 0 to 100 over the rows read for
// the text and then every row written (or proven), never back, 0 at the end. The caller checks the
// capacity: a text that does not fit is refused (false, nothing written) only once its rows have
// been read. Throws what PngReader and PngWriter throw.
bool hideInPng(PngReader& png, std::span<const std::uint8_t> text, FileSink& sink,
               ProgressSink& progress, PngColor* written = nullptr, TailCopy* way = nullptr,
               bool copyTail = true);

// The layout a picture read from png keeps when its top rows change to `top` (alpha: width
// bytes a row, or null) and its other rows stay as they are: its palette with the new colours
// after its own, grey when the rows stay grey, else the plain layout.
PngLayout keptLayout(const PngReader& png, const Pixels24& top, const std::uint8_t* alpha);

// The most bytes a width x height PNG written by PngWriter can take (deflate's worst case).
std::uint64_t pngSizeBound(int width, int height, bool alpha);

// Makes ready to read every row of the picture: an interlaced one is held whole, and refused
// (TooLarge, with the sizes) when that passes kPngMaxHeldBytes.
void holdWhole(PngReader& png);

// The whole picture as 24-bit pixels, its pHYs resolution kept; its alpha (width bytes a row,
// top row first) into alpha when given and the picture has transparency, else alpha is emptied.
// Progress, when given: position 0, then up to 100 as the rows are read. Throws what
// holdWhole and the reader throw.
Bitmap readWholePng(PngReader& png, Bytes* alpha = nullptr, ProgressSink* progress = nullptr);

// Writes a 24-bit picture as an 8-bit PNG: RGBA with alpha (width bytes a row, top row first)
// when given, else RGB; the chunks of kept when given, else the resolution as pHYs.
void writePng(const ByteWriter& out, const Bitmap& bitmap, const std::uint8_t* alpha = nullptr,
              const PngChunks* kept = nullptr);
inline void writePng(FileSink& sink, const Bitmap& bitmap) {
    writePng([&sink](std::span<const std::uint8_t> bytes) { sink.write(bytes); }, bitmap);
}

} // namespace mirovant
