#include "PngFile.h"

#include "BmpLayout.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"
#include "PictureFormat.h"
#include "PngSplice.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovant {

namespace {

// A 16-bit sample to 8 bits as ImageMagick gives it: v / 257, the fraction dropped. Samples
// widened from 8 bits (v = 257 * s) come back exactly.
std::uint8_t narrow(std::uint16_t v) {
    return static_cast<std::uint8_t>(v / 257);
}

// A row of a width x height picture of the given depth and colour type too wide to take: the
// refusal that says its sizes, or nothing.
std::optional<PictureRefusal> rowTooWide(std::uint64_t width, std::uint64_t height,
                                         std::uint64_t depth, std::uint64_t color) {
    const std::uint64_t channels = color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 1;
    const std::uint64_t row =
        std::max((width * channels * depth + 7) / 8, width * (depth == 16         ? 8
                                                              : channels % 2 == 0 ? 4
                                                                                  : 3));
    if (row <= kPngMaxRowBytes) return std::nullopt;
    return PictureRefusal(PictureProblem::TooLarge, nullptr,
                          "a row of the " + std::to_string(width) + "x" + std::to_string(height) +
                              " picture takes " + std::to_string(row) +
                              " bytes decoded, more than the " + std::to_string(kPngMaxRowBytes) +
                              " bytes a row may take");
}

bool isLimitError(int error) {
    return error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT || error == SPNG_ECHUNK_LIMITS ||
           error == SPNG_EOVERFLOW;
}

spng_ctx* newContext(int flags) {
    spng_ctx* ctx = spng_ctx_new(flags);
    if (ctx == nullptr) throw std::bad_alloc();
    return ctx;
}

} // namespace

PngReader::PngReader(const std::string& path) {
    open(openRegularFile(path), true);
}

PngReader::PngReader(int fd, const std::string&) {
    open(fd, true);
}

PngReader::PngReader(int stream, std::span<const std::uint8_t> head) {
    ahead_.assign(head.begin(), head.end());
    fd_ = stream;
    fileSize_ = std::numeric_limits<std::uint64_t>::max();
    startContext();
}

void PngReader::open(int fd, bool seekable) {
    fd_ = fd;
    seekable_ = seekable;
    ownsFd_ = true;
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
        fileSize_ = static_cast<std::uint64_t>(st.st_size);
        ctx_ = newContext(0);
    } catch (...) {
        ::close(fd);
        throw;
    }
    try {
        start();
    } catch (...) {
        spng_ctx_free(ctx_);
        ::close(fd);
        throw;
    }
}

PngReader::PngReader(std::span<const std::uint8_t> bytes)
    : memory_(bytes), fileSize_(bytes.size()) {
    startContext();
}

void PngReader::startContext() {
    ctx_ = newContext(0);
    try {
        start();
    } catch (...) {
        spng_ctx_free(ctx_);
        throw;
    }
}

PngReader::~PngReader() {
    spng_ctx_free(ctx_);
    if (ownsFd_) ::close(fd_);
}

void PngReader::fail(int error) const {
    if (error == SPNG_EMEM) throw std::bad_alloc();
    if (error == SPNG_IO_ERROR || error == SPNG_EIO)
        throw makeFileError(FileErrc::ReadPastEnd, {}, fd_ >= 0 ? errno : 0);
    if (error == SPNG_ECHUNK_LIMITS)
        throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                             "a chunk of the file takes more than " +
                                 std::to_string(kPngChunkLimit) + " bytes, or all of them more " +
                                 "than " + std::to_string(kPngChunkCacheLimit));
    if (isLimitError(error)) {
        // Said from the file's own header, which the decoder may have refused before giving it.
        const auto be32 = [&](int at) {
            return (std::uint32_t{start_[at]} << 24) | (start_[at + 1] << 16) |
                   (start_[at + 2] << 8) | start_[at + 3];
        };
        if (auto refusal = rowTooWide(be32(16), be32(20), start_[24], start_[25])) throw *refusal;
    }
    const std::string detail =
        error == SPNG_IO_EOF ? "the file ends too early" : spng_strerror(error);
    throw PictureRefusal(PictureProblem::BrokenPng, nullptr, detail);
}

// ---- the input ----

bool PngReader::fill(std::size_t size) {
    std::size_t have = ahead_.size() - aheadAt_;
    if (have >= size) return true;
    if (fd_ < 0 || ended_) return false;
    if (aheadAt_ > 0) { // what was handed out makes room
        std::memmove(ahead_.data(), ahead_.data() + aheadAt_, have);
        ahead_.resize(have);
        aheadAt_ = 0;
    }
    const std::size_t wanted = std::max<std::size_t>(size, 1 << 16);
    ahead_.resize(wanted);
    while (have < size) {
        const std::uint64_t at = handed_ + have;
        ssize_t got = seekable_ ? ::pread(fd_, ahead_.data() + have, wanted - have, off_t(at))
                                : ::read(fd_, ahead_.data() + have, wanted - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ahead_.resize(have);
            throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
        }
        if (got == 0) {
            if (!seekable_) ended_ = true, fileSize_ = at;
            break;
        }
        have += std::size_t(got);
    }
    ahead_.resize(have);
    return have >= size;
}

std::size_t PngReader::take(std::uint8_t* into, std::size_t size) {
    if (fd_ < 0) { // a file in memory
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(
            size, memory_.size() - std::min<std::uint64_t>(memory_.size(), handed_)));
        if (n > 0) std::memcpy(into, memory_.data() + handed_, n);
        return n;
    }
    fill(size);
    const std::size_t n = std::min(size, ahead_.size() - aheadAt_);
    std::memcpy(into, ahead_.data() + aheadAt_, n);
    aheadAt_ += n;
    return n;
}

int PngReader::readBytes(spng_ctx*, void* user, void* data, std::size_t size) {
    auto* self = static_cast<PngReader*>(user);
    if (self->spent_) return SPNG_IO_ERROR;
    // libspng is C: nothing may be thrown through it; errno keeps the system's reason.
    try {
        auto* into = static_cast<std::uint8_t*>(data);
        const std::size_t got = self->take(into, size);
        if (self->handed_ < sizeof self->start_)
            std::memcpy(self->start_ + self->handed_, into,
                        std::min<std::size_t>(got, sizeof self->start_ - self->handed_));
        self->follow(into, got);
        self->handed_ += got;
        return got == size ? 0 : SPNG_IO_EOF;
    } catch (const FileError& error) {
        errno = error.reason();
        return SPNG_IO_ERROR;
    } catch (const std::bad_alloc&) {
        return SPNG_IO_ERROR;
    }
}

// Follows the chunks through the bytes handed out: where each ends and, from a stream, which
// cannot be read again, the checksum of image data so far, so that the chunk being read can be
// checked. A file or memory reads that chunk again when it is checked (the decoder checks every
// chunk it reads to its end; that one is seldom reached).
void PngReader::follow(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t at = handed_;
    const bool stream = !atOffsets();
    while (size > 0) {
        std::size_t n;
        if (at < chunkEnd_) {
            if (inIdat_ && at < dataEnd_) {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(size, dataEnd_ - at));
                if (stream) crc_ = crc32(crc_, bytes, static_cast<uInt>(n));
            } else {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(size, chunkEnd_ - at));
            }
        } else { // the next chunk's header
            const std::size_t filled = static_cast<std::size_t>(at - chunkEnd_);
            n = std::min(size, 8 - filled);
            std::memcpy(header_ + filled, bytes, n);
            if (filled + n == 8) {
                const std::uint64_t length = (std::uint64_t{header_[0]} << 24) |
                                             (header_[1] << 16) | (header_[2] << 8) | header_[3];
                inIdat_ = std::memcmp(header_ + 4, "IDAT", 4) == 0;
                crc_ = crc32(0, header_ + 4, 4);
                dataStart_ = chunkEnd_ + 8;
                dataEnd_ = chunkEnd_ + 8 + length;
                chunkEnd_ = dataEnd_ + 4;
            }
        }
        bytes += n, size -= n, at += n;
    }
}

// Bytes at offset, at or after what was handed out; false when the file ends before. A stream
// is read on: it must be read from where the last call ended, and gives the decoder no more.
bool PngReader::readAhead(std::uint64_t offset, std::uint8_t* into, std::size_t size) {
    if (fd_ < 0) {
        if (offset > memory_.size() || memory_.size() - offset < size) return false;
        std::memcpy(into, memory_.data() + offset, size);
        return true;
    }
    if (seekable_) {
        if (offset > fileSize_ || fileSize_ - offset < size) return false;
        readAt(fd_, into, size, offset);
        return true;
    }
    spent_ = true;
    return take(into, size) == size;
}

void PngReader::readAtOffset(std::uint8_t* into, std::size_t size, std::uint64_t offset) const {
    if (fd_ >= 0) {
        if (!seekable_) throw makeFileError(FileErrc::ReadPastEnd);
        return readAt(fd_, into, size, offset);
    }
    if (offset > memory_.size() || memory_.size() - offset < size)
        throw makeFileError(FileErrc::ReadPastEnd);
    if (size > 0) std::memcpy(into, memory_.data() + offset, size);
}

void PngReader::start() {
    if (const int error = spng_set_png_stream(ctx_, &PngReader::readBytes, this)) fail(error);
    spng_set_image_limits(ctx_, 0x7FFFFFFF, 0x7FFFFFFF);
    spng_set_chunk_limits(ctx_, kPngChunkLimit, kPngChunkCacheLimit);
    spng_ihdr ihdr{};
    if (const int error = spng_get_ihdr(ctx_, &ihdr)) fail(error);
    const std::string size = std::to_string(ihdr.width) + "x" + std::to_string(ihdr.height);
    if (std::uint64_t(ihdr.width) * ihdr.height > kMaxPixels)
        throw PictureRefusal(PictureProblem::TooLarge, nullptr, size + " pixels");
    if (auto refusal = rowTooWide(ihdr.width, ihdr.height, ihdr.bit_depth, ihdr.color_type))
        throw *refusal;
    // Deflate packs at most 1032 bytes into one, so a file far too short for its picture is
    // refused before any row is decoded. A stream is read ahead as far as the file must reach.
    const std::uint64_t channels = ihdr.color_type == 2   ? 3
                                   : ihdr.color_type == 4 ? 2
                                   : ihdr.color_type == 6 ? 4
                                                          : 1;
    const std::uint64_t rawBytes =
        std::uint64_t(ihdr.height) * (1 + (ihdr.width * channels * ihdr.bit_depth + 7) / 8);
    const std::uint64_t least =
        rawBytes > kPngFreeBytes
            ? (rawBytes - kPngFreeBytes + kPngMaxInflation - 1) / kPngMaxInflation
            : 0;
    if (fd_ >= 0 && !seekable_ && least > handed_) fill(static_cast<std::size_t>(least - handed_));
    if (fileSize_ < least)
        throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                             "the file is too short for a " + size + " picture");
    width_ = static_cast<int>(ihdr.width);
    height_ = static_cast<int>(ihdr.height);
    color_ = static_cast<PngColor>(ihdr.color_type);
    bitDepth_ = ihdr.bit_depth;
    // The chunks before the image data, read now so that their errors are told as they are.
    if (const int error = spng_decode_chunks(ctx_)) fail(error);
    std::uint32_t texts = 0;
    if (spng_get_text(ctx_, nullptr, &texts) == 0) textsBeforeImage_ = texts;
    spng_trns trns{};
    const bool hasTrns = spng_get_trns(ctx_, &trns) == 0;
    alpha_ = color_ == PngColor::GreyAlpha || color_ == PngColor::Rgba || hasTrns;
    format_ = bitDepth_ == 16 ? SPNG_FMT_RGBA16 : alpha_ ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    int flags = alpha_ ? SPNG_DECODE_TRNS : 0;
    stride_ = std::size_t(width_) * (bitDepth_ == 16 ? 8 : alpha_ ? 4 : 3);
    interlaced_ = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    if (bitDepth_ == 16 && !interlaced_) wide_.resize(stride_);
    if (interlaced_) {
        // Every pass is decoded as stored and only the rows kept are converted: converting
        // every pass row costs many times the inflating. A row the decoder's own conversion
        // could not hold is refused as it refuses it.
        if (stride_ > 0xFFFFFFFFu) fail(SPNG_EOVERFLOW);
        format_ = SPNG_FMT_RAW;
        flags = 0;
        stride_ = (std::size_t(width_) * channels * bitDepth_ + 7) / 8;
        keyed_ = hasTrns && color_ != PngColor::Palette && alpha_;
        if (keyed_) key_ = {trns.gray, trns.green, trns.blue};
        if (keyed_ && color_ == PngColor::Rgb) key_[0] = trns.red;
        // The decoder compares an 8-bit colour with the key's low bytes.
        if (keyed_ && color_ == PngColor::Rgb && bitDepth_ == 8)
            for (std::uint16_t& k : key_) k &= 0xFF;
        spng_plte plte{};
        if (color_ == PngColor::Palette && spng_get_plte(ctx_, &plte) == 0) {
            for (std::uint32_t i = 0; i < 256; ++i) {
                const bool listed = i < plte.n_entries;
                entries_[4 * i] = listed ? plte.entries[i].red : 0;
                entries_[4 * i + 1] = listed ? plte.entries[i].green : 0;
                entries_[4 * i + 2] = listed ? plte.entries[i].blue : 0;
                entries_[4 * i + 3] =
                    hasTrns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
            }
        }
    }
    if (const int error =
            spng_decode_image(ctx_, nullptr, 0, format_, flags | SPNG_DECODE_PROGRESSIVE))
        fail(error);
}

// Reads an interlaced file again from its start, its headers and chunks as the first time.
void PngReader::restart() {
    if (fd_ >= 0 && !seekable_)
        throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                             "the text needs the top " + std::to_string(expected_) +
                                 " rows of an interlaced " + std::to_string(width_) + "x" +
                                 std::to_string(height_) + " picture, " +
                                 std::to_string(std::uint64_t(expected_) * width_ * channels()) +
                                 " bytes, past the " + std::to_string(keptFrom_ + keptRows_) +
                                 " rows kept from a stream; read it from a file");
    spng_ctx_free(ctx_);
    ctx_ = newContext(0);
    ahead_.clear();
    aheadAt_ = 0;
    handed_ = 0;
    chunkEnd_ = 8, dataStart_ = 0, dataEnd_ = 0, inIdat_ = false;
    start();
}

void PngReader::expectRows(int rows) {
    expected_ = std::max(expected_, std::min(rows, height_));
}

// Decodes every pass of an interlaced picture, keeping `keep` rows from row `from` on.
void PngReader::decodePasses(int from, int keep) {
    static constexpr int kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
    const std::size_t rowBytes = std::size_t(width_) * channels();
    kept_ = makeLargeBlock(rowBytes * std::size_t(std::max(keep, 1)));
    keptFrom_ = from;
    keptRows_ = keep;
    std::vector<std::uint8_t> scanline(std::max<std::size_t>(stride_, 1));
    for (;;) {
        spng_row_info info{};
        if (const int error = spng_get_row_info(ctx_, &info); error == SPNG_EOI)
            break;
        else if (error != 0)
            fail(error);
        const int y = static_cast<int>(info.row_num) - from;
        // The last pass fills the odd rows from the top down: past those kept, nothing more.
        if (info.pass == 6 && y >= keep) break;
        const int error = spng_decode_scanline(ctx_, scanline.data(), scanline.size());
        if (error != 0 && error != SPNG_EOI) fail(error);
        if (y >= 0 && y < keep)
            convertScanline(scanline.data(), kept_.get() + std::size_t(y) * rowBytes,
                            kStartX[info.pass], kStepX[info.pass]);
        if (error == SPNG_EOI) break;
    }
    decoded_ = true;
}

// As the decoder converts rows: samples under 8 bits widened by repeating their bits, 16-bit
// ones narrowed as readRow narrows them, alpha 0 where a tRNS chunk's colour matches the
// samples as stored.
void PngReader::convertScanline(const std::uint8_t* scanline, std::uint8_t* out, int x0,
                                int step) const {
    const int depth = bitDepth_;
    const int perPixel = color_ == PngColor::Rgb         ? 3
                         : color_ == PngColor::GreyAlpha ? 2
                         : color_ == PngColor::Rgba      ? 4
                                                         : 1;
    const unsigned top = (1u << depth) - 1;
    const auto sample = [&](std::size_t index) -> unsigned {
        if (depth == 16) return (unsigned{scanline[2 * index]} << 8) | scanline[2 * index + 1];
        if (depth == 8) return scanline[index];
        const std::size_t bit = index * depth;
        return (scanline[bit / 8] >> (8 - depth - bit % 8)) & top;
    };
    const auto to8 = [&](unsigned v) -> std::uint8_t {
        return depth == 16 ? narrow(static_cast<std::uint16_t>(v))
                           : static_cast<std::uint8_t>(v * (255 / top));
    };
    const int out4 = channels();
    for (std::size_t k = 0, x = std::size_t(x0); x < std::size_t(width_); ++k, x += step) {
        std::uint8_t* p = out + x * out4;
        const std::size_t at = k * perPixel;
        switch (color_) {
        case PngColor::Palette: {
            const std::uint8_t* entry = &entries_[4 * sample(at)];
            std::memcpy(p, entry, out4);
            break;
        }
        case PngColor::Grey:
        case PngColor::GreyAlpha: {
            const unsigned g = sample(at);
            p[0] = p[1] = p[2] = to8(g);
            if (color_ == PngColor::GreyAlpha)
                p[3] = to8(sample(at + 1));
            else if (alpha_)
                p[3] = keyed_ && g == key_[0] ? 0 : 255;
            break;
        }
        case PngColor::Rgb:
        case PngColor::Rgba: {
            const unsigned r = sample(at), g = sample(at + 1), b = sample(at + 2);
            p[0] = to8(r), p[1] = to8(g), p[2] = to8(b);
            if (color_ == PngColor::Rgba)
                p[3] = to8(sample(at + 3));
            else if (alpha_)
                p[3] = keyed_ && r == key_[0] && g == key_[1] && b == key_[2] ? 0 : 255;
            break;
        }
        }
    }
}

bool PngReader::keptAsIs() const {
    return bitDepth_ == 8 && (color_ == PngColor::Rgb || color_ == PngColor::Rgba) &&
           alpha_ == (color_ == PngColor::Rgba);
}

void PngReader::readRow(std::uint8_t* out) {
    const std::size_t samples = std::size_t(width_) * channels();
    if (interlaced_) {
        if (rowsRead_ < keptFrom_ || rowsRead_ >= keptFrom_ + keptRows_) {
            // Rows to keep from here: those asked for, or kPngInterlacedTopBytes of them for a
            // text longer than its header says at first.
            expected_ = std::max(expected_, rowsRead_ + 1);
            const int share = static_cast<int>(std::min<std::uint64_t>(
                height_, kPngInterlacedTopBytes / std::max<std::size_t>(samples, 1)));
            const int keep =
                std::min(height_ - rowsRead_, std::max(expected_ - rowsRead_, std::max(share, 1)));
            if (decoded_) restart();
            decodePasses(rowsRead_, keep);
        }
        std::memcpy(out, kept_.get() + std::size_t(rowsRead_ - keptFrom_) * samples, samples);
        ++rowsRead_;
        return;
    }
    std::uint8_t* into = bitDepth_ == 16 ? wide_.data() : out;
    const std::size_t size = bitDepth_ == 16 ? wide_.size() : samples;
    const int error = spng_decode_row(ctx_, into, size);
    if (error != 0 && error != SPNG_EOI) fail(error);
    ++rowsRead_;
    if (bitDepth_ != 16) return;
    // RGBA16 in host order; the alpha sample is dropped for a picture without transparency.
    const auto* wide = reinterpret_cast<const std::uint16_t*>(into);
    const int step = channels();
    for (int x = 0; x < width_; ++x)
        for (int c = 0; c < step; ++c) out[x * step + c] = narrow(wide[x * 4 + c]);
}

void PngReader::readRows(const Pixels24& top, std::uint8_t* alpha) {
    std::vector<std::uint8_t> row(std::size_t(width_) * channels());
    const int step = channels();
    for (int y = 0; y < top.height; ++y) {
        readRow(row.data());
        std::uint8_t* bgr = top.row(y);
        for (int x = 0; x < width_; ++x) {
            const std::uint8_t* p = &row[std::size_t(x) * step];
            bgr[3 * x] = p[2];
            bgr[3 * x + 1] = p[1];
            bgr[3 * x + 2] = p[0];
        }
        if (alpha != nullptr && alpha_) {
            for (int x = 0; x < width_; ++x) alpha[x] = row[std::size_t(x) * 4 + 3];
            alpha += width_;
        }
    }
}

void PngReader::checkChunksRead() {
    // The decoder checks an image data chunk's checksum only at the chunk's end, which the rows
    // a text needs may not reach: the chunk it is in is read to its end here, without decoding.
    // An interlaced picture was read to its end.
    if (!inIdat_ || handed_ > dataEnd_ || spent_) return;
    // A stream's checksum was kept as it came; a file or memory reads the chunk from its start.
    unsigned long crc = crc_;
    std::uint64_t from = handed_;
    if (atOffsets()) crc = crc32(0, header_ + 4, 4), from = dataStart_;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (std::uint64_t at = from; at < dataEnd_;) {
        const std::size_t piece =
            std::size_t(std::min<std::uint64_t>(buffer.size(), dataEnd_ - at));
        // A file cut short: the decoder says so when it gets there.
        if (!readAhead(at, buffer.data(), piece)) return;
        crc = crc32(crc, buffer.data(), static_cast<uInt>(piece));
        at += piece;
    }
    std::uint8_t stored[4];
    if (!readAhead(dataEnd_, stored, 4)) return;
    if (crc !=
        ((std::uint64_t{stored[0]} << 24) | (stored[1] << 16) | (stored[2] << 8) | stored[3]))
        fail(SPNG_ECHUNK_CRC);
}

void PngReader::finish() {
    if (const int error = spng_decode_chunks(ctx_); error != 0 && error != SPNG_EOI) fail(error);
}

Resolution PngReader::resolution() const {
    spng_phys phys{};
    if (spng_get_phys(ctx_, &phys) != 0 || phys.unit_specifier != 1 || phys.ppu_x > 0x7FFFFFFF ||
        phys.ppu_y > 0x7FFFFFFF)
        return {};
    return {static_cast<std::int32_t>(phys.ppu_x), static_cast<std::int32_t>(phys.ppu_y)};
}

// ---- writing -------------------------------------------------------------------------------

namespace {

// The text chunks the reader holds (before the image data, or all after finish()).
std::vector<spng_text> textsOf(spng_ctx* ctx) {
    std::uint32_t count = 0;
    if (spng_get_text(ctx, nullptr, &count) != 0 || count == 0) return {};
    std::vector<spng_text> texts(count);
    if (spng_get_text(ctx, texts.data(), &count) != 0) return {};
    texts.resize(count);
    return texts;
}

// Writes the chunks that change how a picture looks or is measured.
void setLook(const PngChunks& kept, spng_ctx* to) {
    if (kept.gamma) spng_set_gama_int(to, *kept.gamma);
    if (kept.chrm) {
        const auto& c = *kept.chrm;
        spng_chrm_int chrm{c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
        spng_set_chrm_int(to, &chrm);
    }
    if (kept.srgb) spng_set_srgb(to, *kept.srgb);
    if (!kept.iccpProfile.empty()) {
        spng_iccp iccp{};
        std::memcpy(iccp.profile_name, kept.iccpName.data(),
                    std::min(kept.iccpName.size(), sizeof iccp.profile_name - 1));
        iccp.profile_len = kept.iccpProfile.size();
        iccp.profile = const_cast<char*>(reinterpret_cast<const char*>(kept.iccpProfile.data()));
        spng_set_iccp(to, &iccp);
    }
    if (kept.phys) {
        spng_phys phys{(*kept.phys)[0], (*kept.phys)[1],
                       static_cast<std::uint8_t>((*kept.phys)[2])};
        spng_set_phys(to, &phys);
    }
}

void append(std::vector<std::uint8_t>& body, std::string_view bytes) {
    body.insert(body.end(), bytes.begin(), bytes.end());
}

void appendCompressed(std::vector<std::uint8_t>& body, std::string_view text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    const std::size_t at = body.size();
    body.resize(at + size);
    if (compress2(&body[at], &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
    body.resize(at + size);
}

// The stored form of a text chunk. Text chunks go to libspng as chunks it writes unread: its own
// text writer takes them only before the image data and refuses some that it reads.
std::vector<std::uint8_t> textChunkBody(const spng_text& text) {
    std::vector<std::uint8_t> body;
    append(body, text.keyword);
    body.push_back(0);
    const std::string_view content(text.text, text.length);
    if (text.type == SPNG_TEXT) {
        append(body, content);
    } else if (text.type == SPNG_ZTXT) {
        body.push_back(0); // compression method: deflate
        appendCompressed(body, content);
    } else {
        body.push_back(text.compression_flag);
        body.push_back(0);
        append(body, text.language_tag != nullptr ? text.language_tag : "");
        body.push_back(0);
        append(body, text.translated_keyword != nullptr ? text.translated_keyword : "");
        body.push_back(0);
        if (text.compression_flag)
            appendCompressed(body, content);
        else
            append(body, content);
    }
    return body;
}

} // namespace

std::vector<std::uint32_t> PngReader::palette() const {
    spng_plte plte{};
    if (color_ != PngColor::Palette || spng_get_plte(ctx_, &plte) != 0) return {};
    spng_trns trns{};
    const std::uint32_t alphas = spng_get_trns(ctx_, &trns) == 0 ? trns.n_type3_entries : 0;
    std::vector<std::uint32_t> colours(plte.n_entries);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        const spng_plte_entry& e = plte.entries[i];
        const std::uint32_t a = i < alphas ? trns.type3_alpha[i] : 0xFF;
        colours[i] = e.red | std::uint32_t(e.green) << 8 | std::uint32_t(e.blue) << 16 | a << 24;
    }
    return colours;
}

std::vector<bool> PngReader::paletteInUse() const {
    if (color_ != PngColor::Palette || interlaced_) return {};
    struct Stream {
        const PngReader* reader;
        std::uint64_t at = 0;
    } stream{this};
    spng_ctx* ctx = newContext(0);
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> owner(ctx, spng_ctx_free);
    const auto read = [](spng_ctx*, void* user, void* into, std::size_t size) {
        auto* s = static_cast<Stream*>(user);
        if (s->at + size > s->reader->fileSize_) return int(SPNG_IO_EOF);
        try {
            s->reader->readAtOffset(static_cast<std::uint8_t*>(into), size, s->at);
        } catch (...) {
            return int(SPNG_IO_ERROR);
        }
        s->at += size;
        return 0;
    };
    spng_set_image_limits(ctx, 0x7FFFFFFF, 0x7FFFFFFF);
    spng_set_chunk_limits(ctx, kPngChunkLimit, kPngChunkCacheLimit);
    if (spng_set_png_stream(ctx, read, &stream) != 0 ||
        spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) != 0)
        return {};
    const std::size_t bytes = (std::size_t(width_) * bitDepth_ + 7) / 8;
    std::vector<std::uint8_t> row(bytes);
    // The bytes met, taken apart into indices once at the end; a row's last byte, when its
    // pixels do not fill it, is taken apart at once (the bits past them are no index).
    std::array<bool, 256> seen{};
    const int perByte = 8 / bitDepth_, mask = (1 << bitDepth_) - 1;
    const std::size_t whole = std::size_t(width_) / perByte;
    std::vector<bool> used(256);
    for (int y = 0; y < height_; ++y) {
        const int error = spng_decode_row(ctx, row.data(), row.size());
        if (error != 0 && error != SPNG_EOI) return {};
        for (std::size_t i = 0; i < whole; ++i) seen[row[i]] = true;
        for (int x = int(whole) * perByte; x < width_; ++x)
            used[(row[std::size_t(x) / perByte] >> (8 - bitDepth_ * (x % perByte + 1))) & mask] =
                true;
    }
    for (int b = 0; b < 256; ++b)
        if (seen[b])
            for (int k = 0; k < perByte; ++k) used[(b >> (8 - bitDepth_ * (k + 1))) & mask] = true;
    return used;
}

PngColor writtenColor(const PngLayout& layout, bool alpha) {
    if (!layout.palette.empty()) return PngColor::Palette;
    if (layout.grey) return alpha ? PngColor::GreyAlpha : PngColor::Grey;
    return alpha ? PngColor::Rgba : PngColor::Rgb;
}

int writtenBitDepth(const PngLayout& layout) {
    const std::size_t n = layout.palette.size();
    return n == 0 || n > 16 ? 8 : n > 4 ? 4 : n > 2 ? 2 : 1;
}

PngSourceFacts sourceFacts(const PngReader& png) {
    const int channels = png.color() == PngColor::Rgb         ? 3
                         : png.color() == PngColor::GreyAlpha ? 2
                         : png.color() == PngColor::Rgba      ? 4
                                                              : 1;
    const std::uint64_t rowBits = std::uint64_t(png.width()) * channels * png.bitDepth();
    return {png.fileSize(), std::uint64_t(png.height()) * (1 + (rowBits + 7) / 8)};
}

PngWriteSettings choosePngSettings(const PngSourceFacts& source, const PngLayout& layout) {
    // Palette indices and a flat drawing (a screenshot, a diagram: its source compressed to
    // under a fifth of its rows) gain nothing from prediction, which turns runs of one colour
    // at the edges of shapes into noise: rows unfiltered, deflate's default strategy at level
    // 7. On a 4000 x 3000 screenshot that gives ImageMagick's size, where level 9 is 5% smaller
    // for four times the time and adaptive filters cost a fifth more. Palette indices, a few
    // values a byte, fill deflate's match chains with candidates, and the search through them
    // is most of the time: level 6 with at most 64 of them tried (level 7 tries 256). The
    // 8-bit indices of that screenshot with a text: 550 KB in 0.16 s against 531 KB in 0.46 s
    // (ImageMagick: 533 KB); its 4-bit indices: 473 KB in 0.09 s against 462 in 0.18 s (471).
    const bool flat = source.fileBytes > 0 && source.fileBytes * 5 < source.rawBytes;
    if (!layout.palette.empty()) return {SPNG_FILTER_CHOICE_NONE, Z_DEFAULT_STRATEGY, 6, 64};
    if (flat) return {SPNG_FILTER_CHOICE_NONE, Z_DEFAULT_STRATEGY, 7};
    // A photograph, or a picture with nothing to tell it by: adaptive filters, and level 4,
    // which gives files a little smaller than level 6 in a third of the time (a 4000 x 3000
    // photo: 13.96 against 14.25 MB, 4.4 against 13.3 s of processor on this machine), since
    // the lazy matching of the higher levels finds little in noise.
    return {SPNG_FILTER_CHOICE_ALL, Z_FILTERED, 4};
}

PngChunks PngReader::chunks() const {
    PngChunks kept;
    std::uint32_t gamma = 0;
    if (spng_get_gama_int(ctx_, &gamma) == 0) kept.gamma = gamma;
    spng_chrm_int c{};
    if (spng_get_chrm_int(ctx_, &c) == 0)
        kept.chrm = {c.white_point_x, c.white_point_y, c.red_x,  c.red_y,
                     c.green_x,       c.green_y,       c.blue_x, c.blue_y};
    std::uint8_t intent = 0;
    if (spng_get_srgb(ctx_, &intent) == 0) kept.srgb = intent;
    spng_iccp iccp{};
    if (spng_get_iccp(ctx_, &iccp) == 0 && iccp.profile != nullptr) {
        kept.iccpName = iccp.profile_name;
        kept.iccpProfile.assign(iccp.profile, iccp.profile + iccp.profile_len);
    }
    spng_phys phys{};
    if (spng_get_phys(ctx_, &phys) == 0) kept.phys = {phys.ppu_x, phys.ppu_y, phys.unit_specifier};
    for (const spng_text& text : textsOf(ctx_)) {
        PngChunks::Text& chunk = kept.texts.emplace_back();
        std::memcpy(chunk.type,
                    text.type == SPNG_TEXT   ? "tEXt"
                    : text.type == SPNG_ZTXT ? "zTXt"
                                             : "iTXt",
                    4);
        chunk.body = textChunkBody(text);
    }
    kept.textsBeforeImage = std::min(textsBeforeImage_, kept.texts.size());
    return kept;
}

void writePngChunk(const ByteWriter& out, const char* type, std::span<const std::uint8_t> body) {
    const auto bigEndian = [](std::uint8_t* p, std::uint32_t v) {
        p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8);
        p[3] = std::uint8_t(v);
    };
    std::uint8_t head[8], tail[4];
    bigEndian(head, static_cast<std::uint32_t>(body.size()));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (!body.empty()) crc = crc32_z(crc, body.data(), body.size()); // a null buffer resets
    bigEndian(tail, static_cast<std::uint32_t>(crc));
    out(head);
    out(body);
    out(tail);
}

struct PngWriter::Deflate {
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;
    z_stream z{};
    std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(kChunkBytes);
    std::size_t filled = 0;
    explicit Deflate(const PngWriteSettings& settings) {
        if (deflateInit2(&z, settings.level, Z_DEFLATED, 15, 8, settings.strategy) != Z_OK)
            throw std::bad_alloc();
        // The lengths of zlib's level 6, but a match of any length ends the search at once.
        deflateTune(&z, 8, 16, 258, settings.chain);
    }
    ~Deflate() { deflateEnd(&z); }
    Deflate(const Deflate&) = delete;
    Deflate& operator=(const Deflate&) = delete;
};

PngWriter::PngWriter(FileSink& sink, int width, int height, bool alpha, const PngChunks* kept,
                     Resolution resolution)
    : PngWriter([&sink](std::span<const std::uint8_t> bytes) { sink.write(bytes); }, width, height,
                alpha, kept, resolution) {}

PngWriter::PngWriter(ByteWriter out, int width, int height, bool alpha, const PngChunks* kept,
                     Resolution resolution)
    : out_(std::move(out)), width_(width), alpha_(alpha) {
    const PngLayout plain;
    start(height, kept, resolution, plain, choosePngSettings({}, plain));
}

PngWriter::PngWriter(ByteWriter out, int width, int height, bool alpha, const PngChunks* kept,
                     const PngLayout& layout, const PngWriteSettings& settings)
    : out_(std::move(out)), width_(width), alpha_(alpha) {
    start(height, kept, {}, layout, settings);
}

namespace {

constexpr int kSlotBits = 10; // a palette's hash table: 1024 slots for at most 256 colours

std::size_t slotOf(std::uint32_t colour) {
    return (colour * 0x9E3779B1u) >> (32 - kSlotBits);
}

} // namespace

void PngWriter::start(int height, const PngChunks* kept, Resolution resolution,
                      const PngLayout& layout, const PngWriteSettings& settings) {
    ctx_ = newContext(SPNG_CTX_ENCODER);
    spng_set_png_stream(ctx_, &PngWriter::writeBytes, this);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width_);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = static_cast<std::uint8_t>(writtenBitDepth(layout));
    ihdr.color_type = static_cast<std::uint8_t>(writtenColor(layout, alpha_));
    check(spng_set_ihdr(ctx_, &ihdr));
    const std::size_t n = layout.palette.size();
    if (n > 256) throw std::invalid_argument("a PNG palette holds at most 256 colours");
    grey_ = layout.grey && n == 0;
    if (n > 0) {
        spng_plte plte{};
        spng_trns trns{};
        plte.n_entries = static_cast<std::uint32_t>(n);
        keys_.assign(std::size_t{1} << kSlotBits, 0);
        indices_.assign(keys_.size(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t c = layout.palette[i];
            plte.entries[i] = {std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16), 0};
            trns.type3_alpha[i] = std::uint8_t(c >> 24);
            if (c >> 24 != 0xFF) trns.n_type3_entries = static_cast<std::uint32_t>(i + 1);
            // Slots hold index + 1, 0 when free; a colour given twice keeps its first index.
            std::size_t slot = slotOf(c);
            while (indices_[slot] != 0 && keys_[slot] != c) slot = (slot + 1) % keys_.size();
            if (indices_[slot] == 0) keys_[slot] = c, indices_[slot] = std::uint16_t(i + 1);
        }
        check(spng_set_plte(ctx_, &plte));
        if (trns.n_type3_entries > 0) check(spng_set_trns(ctx_, &trns));
        indexBits_ = ihdr.bit_depth;
        stored_.resize((std::size_t(width_) * indexBits_ + 7) / 8);
    } else if (grey_) {
        stored_.resize(std::size_t(width_) * (alpha_ ? 2 : 1));
    }
    if (kept != nullptr) {
        setLook(*kept, ctx_);
        keepTexts(*kept, kept->textsBeforeImage, SPNG_AFTER_IHDR);
    } else if (resolution.xPelsPerMeter > 0 && resolution.yPelsPerMeter > 0) {
        spng_phys phys{static_cast<std::uint32_t>(resolution.xPelsPerMeter),
                       static_cast<std::uint32_t>(resolution.yPelsPerMeter), 1};
        check(spng_set_phys(ctx_, &phys));
    }
    spng_set_option(ctx_, SPNG_FILTER_CHOICE, settings.filters);
    spng_set_option(ctx_, SPNG_IMG_COMPRESSION_STRATEGY, settings.strategy);
    spng_set_option(ctx_, SPNG_IMG_COMPRESSION_LEVEL, settings.level);
    check(spng_encode_image(ctx_, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE));
    row_.resize(std::size_t(width_) * (alpha_ ? 4 : 3));
    // libspng has written every chunk before the image data, which is written here on.
    if (settings.chain > 0 && settings.filters == SPNG_FILTER_CHOICE_NONE)
        deflate_ = std::make_unique<Deflate>(settings);
}

PngWriter::~PngWriter() {
    spng_ctx_free(ctx_);
}

int PngWriter::writeBytes(spng_ctx*, void* user, void* data, std::size_t size) {
    auto* self = static_cast<PngWriter*>(user);
    // libspng is C: nothing may be thrown through it. The sink's error is kept and thrown later.
    try {
        self->out_({static_cast<const std::uint8_t*>(data), size});
        return 0;
    } catch (...) {
        self->sinkError_ = std::current_exception();
        return SPNG_IO_ERROR;
    }
}

void PngWriter::check(int error) {
    if (sinkError_) std::rethrow_exception(sinkError_);
    if (error == 0 || error == SPNG_EOI) return;
    if (error == SPNG_EMEM) throw std::bad_alloc();
    throw makeFileError(FileErrc::WriteFailed, {}, 0, FileRole::Output);
}

void PngWriter::writeRow(const std::uint8_t* row) {
    std::span<const std::uint8_t> stored(row, row_.size());
    if (indexBits_ != 0 || grey_) {
        storeRow(row);
        stored = stored_;
    }
    if (!deflate_) return check(spng_encode_row(ctx_, stored.data(), stored.size()));
    const std::uint8_t unfiltered = 0;
    compress(&unfiltered, 1, Z_NO_FLUSH);
    compress(stored.data(), stored.size(), Z_NO_FLUSH);
}

void PngWriter::compress(const std::uint8_t* data, std::size_t size, int flush) {
    Deflate& d = *deflate_;
    d.z.next_in = const_cast<std::uint8_t*>(data);
    d.z.avail_in = static_cast<uInt>(size);
    for (;;) {
        if (d.filled == d.chunk.size()) {
            writePngChunk(out_, "IDAT", d.chunk);
            d.filled = 0;
        }
        d.z.next_out = d.chunk.data() + d.filled;
        d.z.avail_out = static_cast<uInt>(d.chunk.size() - d.filled);
        const int result = deflate(&d.z, flush);
        d.filled = d.chunk.size() - d.z.avail_out;
        if (result == Z_STREAM_ERROR) throw std::bad_alloc();
        if (flush == Z_FINISH ? result == Z_STREAM_END : d.z.avail_in == 0 && d.z.avail_out > 0)
            break;
    }
    if (flush == Z_FINISH) {
        writePngChunk(out_, "IDAT", {d.chunk.data(), d.filled});
        d.filled = 0;
    }
}

void PngWriter::storeRow(const std::uint8_t* row) {
    const int step = alpha_ ? 4 : 3;
    if (grey_) {
        const int out = alpha_ ? 2 : 1;
        for (int x = 0; x < width_; ++x) {
            stored_[std::size_t(x) * out] = row[std::size_t(x) * step];
            if (alpha_) stored_[std::size_t(x) * 2 + 1] = row[std::size_t(x) * 4 + 3];
        }
        return;
    }
    // Indices are packed into a byte from its high bits on, the byte stored once full; a run of
    // one colour is looked up once. Members are read into locals, which the stores cannot touch.
    const int bits = indexBits_, perByte = 8 / bits, width = width_;
    const bool alpha = alpha_;
    std::uint8_t* out = stored_.data();
    unsigned packed = 0, index = 0;
    int inByte = 0;
    std::uint32_t last = 0;
    bool known = false;
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + std::size_t(x) * step;
        const std::uint32_t c = p[0] | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                std::uint32_t(alpha ? p[3] : 0xFF) << 24;
        if (!known || c != last) {
            index = indexOf(c);
            last = c;
            known = true;
        }
        packed = packed << bits | index;
        if (++inByte == perByte) {
            *out++ = static_cast<std::uint8_t>(packed);
            packed = 0;
            inByte = 0;
        }
    }
    if (inByte > 0) *out = static_cast<std::uint8_t>(packed << (8 - bits * inByte));
}

unsigned PngWriter::indexOf(std::uint32_t colour) const {
    std::size_t slot = slotOf(colour);
    while (indices_[slot] != 0 && keys_[slot] != colour) slot = (slot + 1) % keys_.size();
    // The palette was made from a decode of these very rows: only a file that changed while it
    // was read gives another colour.
    if (indices_[slot] == 0)
        throw PictureRefusal(PictureProblem::BrokenPng, nullptr, "a colour outside its palette");
    return indices_[slot] - 1u;
}

void PngWriter::writeRow(const std::uint8_t* bgr, const std::uint8_t* alpha) {
    const int step = alpha_ ? 4 : 3;
    for (int x = 0; x < width_; ++x) {
        std::uint8_t* p = &row_[std::size_t(x) * step];
        p[0] = bgr[3 * x + 2];
        p[1] = bgr[3 * x + 1];
        p[2] = bgr[3 * x];
        if (alpha_) p[3] = alpha != nullptr ? alpha[x] : 0xFF;
    }
    writeRow(row_.data());
}

void PngWriter::finish(const PngChunks* kept) {
    if (!deflate_) {
        if (kept != nullptr) keepTexts(*kept, kept->texts.size(), SPNG_AFTER_IDAT);
        return check(spng_encode_chunks(ctx_));
    }
    compress(nullptr, 0, Z_FINISH);
    if (kept != nullptr)
        for (std::size_t i = textsWritten_; i < kept->texts.size(); ++i)
            writePngChunk(out_, kept->texts[i].type, kept->texts[i].body);
    writePngChunk(out_, "IEND", {});
}

void PngWriter::keepTexts(const PngChunks& kept, std::size_t end, int location) {
    if (end <= textsWritten_) return;
    // libspng keeps pointers to the chunks it is given until it writes them.
    auto& batch = textChunks_.emplace_back();
    for (std::size_t i = textsWritten_; i < end; ++i) {
        spng_unknown_chunk chunk{};
        std::memcpy(chunk.type, kept.texts[i].type, 4);
        chunk.length = kept.texts[i].body.size();
        chunk.data = const_cast<std::uint8_t*>(kept.texts[i].body.data());
        chunk.location = static_cast<spng_location>(location);
        batch.push_back(chunk);
    }
    textsWritten_ = end;
    check(spng_set_unknown_chunks(ctx_, batch.data(), static_cast<std::uint32_t>(batch.size())));
}

// ---- hiding and reading ----------------------------------------------------------------------

TopRows::TopRows(int width_, int rows_, bool withAlpha) : width(width_), rows(rows_) {
    bgr = makeLargeBlock(std::size_t(width) * 3 * std::size_t(rows) + 1);
    if (withAlpha) alpha.resize(std::size_t(width) * std::size_t(rows));
}

namespace {

// Rows done out of a total, shown as the position 0..100 (set only when it changes): most of a
// PNG's time goes to inflating and deflating rows, not to the bits of the text.
class RowProgress {
public:
    RowProgress(ProgressSink& sink, std::int64_t total) : sink_(sink), total_(total) {
        sink_.setPosition(0);
    }
    void rowsDone(std::int64_t done) {
        const int position = total_ > 0 ? static_cast<int>(done * 100 / total_) : 100;
        if (position <= position_) return; // a whole rewrite after a tail that was not copied
        position_ = position;
        sink_.setPosition(position);
    }

private:
    ProgressSink& sink_;
    std::int64_t total_;
    int position_ = 0;
};

// Reads rows [from, top.height) of the picture into top (their alpha into alpha, width bytes a
// row, when not null), a hundredth of them at a time, each reported done after before rows.
void readReporting(PngReader& png, const Pixels24& top, std::uint8_t* alpha, int from,
                   RowProgress& progress, std::int64_t before) {
    const int chunk = std::max(1, top.height / 100);
    for (int y = from; y < top.height; y += chunk) {
        Pixels24 part = top;
        part.top = part.row(y);
        part.height = std::min(chunk, top.height - y);
        png.readRows(part, alpha != nullptr ? alpha + std::size_t(y) * top.width : nullptr);
        progress.rowsDone(before + y + part.height);
    }
}

} // namespace

void readRowsShowing(PngReader& png, const Pixels24& top, int from, ProgressSink& progress) {
    png.expectRows(top.height);
    RowProgress read(progress, top.height);
    readReporting(png, top, nullptr, from, read, 0);
}

PngLayout keptLayout(const PngReader& png, const Pixels24& top, const std::uint8_t* alpha) {
    PngLayout layout;
    const auto alphaAt = [&](int x, int y) {
        return alpha != nullptr ? alpha[std::size_t(y) * top.width + x] : std::uint8_t{0xFF};
    };
    if (png.color() == PngColor::Grey || png.color() == PngColor::GreyAlpha) {
        // A grey picture with a transparent grey (tRNS) gives rows with alpha that grey alone
        // cannot hold.
        if (png.color() == PngColor::Grey && png.alpha()) return layout;
        for (int y = 0; y < top.height; ++y) {
            const std::uint8_t* p = top.row(y);
            for (int x = 0; x < top.width; ++x, p += 3)
                if (p[0] != p[1] || p[1] != p[2]) return layout;
        }
        layout.grey = true;
        return layout;
    }
    const std::vector<std::uint32_t> own = png.palette();
    if (own.empty()) return layout;
    // The given colours with those of the top rows after them in the order met, or nothing
    // when they are more than limit.
    const auto withTop = [&](std::vector<std::uint32_t> colours, std::size_t limit) {
        std::vector<std::uint32_t> known = colours;
        std::sort(known.begin(), known.end());
        std::uint32_t last = 0;
        bool any = false;
        for (int y = 0; y < top.height; ++y) {
            const std::uint8_t* p = top.row(y);
            for (int x = 0; x < top.width; ++x, p += 3) {
                const std::uint32_t c = p[2] | std::uint32_t(p[1]) << 8 |
                                        std::uint32_t(p[0]) << 16 |
                                        std::uint32_t(alphaAt(x, y)) << 24;
                if (any && c == last) continue;
                last = c, any = true;
                const auto at = std::lower_bound(known.begin(), known.end(), c);
                if (at != known.end() && *at == c) continue;
                known.insert(at, c);
                if (known.size() > limit) return std::vector<std::uint32_t>{};
                colours.push_back(c);
            }
        }
        return colours;
    };
    // An index past the palette's end reads as opaque black.
    constexpr std::uint32_t kBlack = 0xFF000000;
    std::vector<std::uint32_t> whole = own;
    if (own.size() < (std::size_t{1} << png.bitDepth()) &&
        std::find(own.begin(), own.end(), kBlack) == own.end())
        whole.push_back(kBlack);
    layout.palette = withTop(std::move(whole), 256);
    // The whole palette kept keeps every index of the rows as they are. When it grows past 256
    // colours or into wider indices, the colours no row uses are left out, as long as a decode
    // of the rows can tell which.
    const int depth = png.bitDepth();
    if (!layout.palette.empty() && writtenBitDepth(layout) <= depth) return layout;
    // The smaller palette holds at least the top rows' own colours: when they alone are too
    // many for it to win (more than 256, or than indices narrower than the whole palette's
    // hold: 16, 4, 2 below 8, 4, 2 bits), no decode of the rows is needed to tell.
    const std::size_t narrower =
        layout.palette.empty() ? 256 : std::size_t{1} << writtenBitDepth(layout) / 2;
    if (top.width > 0 && top.height > 0 && withTop({}, narrower).empty()) return layout;
    const std::vector<bool> used = png.paletteInUse();
    if (used.empty()) return layout;
    std::vector<std::uint32_t> inUse;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (used[i]) inUse.push_back(own[i]);
    if (std::find(used.begin() + std::ptrdiff_t(own.size()), used.end(), true) != used.end() &&
        std::find(inUse.begin(), inUse.end(), kBlack) == inUse.end())
        inUse.push_back(kBlack);
    PngLayout smaller;
    smaller.palette = withTop(std::move(inUse), 256);
    if (!smaller.palette.empty() &&
        (layout.palette.empty() || writtenBitDepth(smaller) < writtenBitDepth(layout)))
        return smaller;
    return layout;
}

bool hideInPng(PngReader& png, std::span<const std::uint8_t> text, FileSink& sink,
               ProgressSink& progress, PngColor* written, TailCopy* way, bool copyTail) {
    const int w = png.width(), h = png.height();
    const int rows = messageRows(text.size(), w, h);
    holdWhole(png);
    // The row after the text is held too: its filter may look at the last row that changed.
    const int held = std::min(rows + 1, h);
    TopRows top(w, held, png.alpha());
    Pixels24 textRows = top.pixels();
    textRows.height = rows;
    // The rows read for the text, then every row written.
    RowProgress done(progress, std::int64_t(rows) + h);
    readReporting(png, textRows, top.alpha.empty() ? nullptr : top.alpha.data(), 0, done, 0);
    NullProgress embedding; // a moment's work beside the rows
    if (!embedMessage(text, textRows, embedding, h)) return false;
    if (held > rows) {
        Pixels24 next = top.pixels();
        next.top = next.row(rows);
        next.height = 1;
        png.readRows(next, top.alphaRow(rows));
    }

    const PngChunks before = png.chunks();
    const PngLayout layout =
        keptLayout(png, textRows, top.alpha.empty() ? nullptr : top.alpha.data());
    if (written != nullptr) *written = writtenColor(layout, png.alpha());
    // The copy keeps the source's samples as they are, so only a picture written in its own
    // plain layout can take it.
    const bool plain = layout.palette.empty() && !layout.grey;
    const TailCopy copied =
        !copyTail || !png.atOffsets() ? TailCopy::NotAsked
        : !plain                      ? TailCopy::Converted
                                      : writeCopyingTail(png, top, rows, before, sink,
                                                         [&](std::int64_t y) { done.rowsDone(std::int64_t(rows) + y); });
    if (way != nullptr) *way = copied;
    if (copied == TailCopy::Copied) {
        progress.setPosition(0);
        return true;
    }
    PngWriter writer([&sink](std::span<const std::uint8_t> bytes) { sink.write(bytes); }, w, h,
                     png.alpha(), &before, layout, choosePngSettings(sourceFacts(png), layout));
    for (int y = 0; y < held; ++y) {
        writer.writeRow(top.pixels().row(y), top.alphaRow(y));
        done.rowsDone(std::int64_t(rows) + y + 1);
    }
    std::vector<std::uint8_t> row(std::size_t(w) * png.channels());
    for (int y = held; y < h; ++y) {
        png.readRow(row.data());
        writer.writeRow(row.data());
        done.rowsDone(std::int64_t(rows) + y + 1);
    }
    png.finish();
    const PngChunks all = png.chunks();
    writer.finish(&all);
    progress.setPosition(0);
    return true;
}

std::uint64_t pngSizeBound(int width, int height, bool alpha) {
    const std::uint64_t raw = std::uint64_t(height) * (1 + std::uint64_t(width) * (alpha ? 4 : 3));
    return raw + raw / 64 + (1 << 16);
}

void holdWhole(PngReader& png) {
    if (!png.interlaced()) return;
    const std::uint64_t bytes =
        std::uint64_t(png.width()) * std::uint64_t(png.height()) * std::uint64_t(png.channels());
    if (bytes > kPngMaxHeldBytes)
        throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                             "an interlaced " + std::to_string(png.width()) + "x" +
                                 std::to_string(png.height()) + " picture is held whole to be " +
                                 "written: " + std::to_string(bytes) + " bytes, past the " +
                                 std::to_string(kPngMaxHeldBytes) + " bytes allowed");
    png.expectRows(png.height());
}

Bitmap readWholePng(PngReader& png, Bytes* alpha, ProgressSink* progress) {
    holdWhole(png);
    Bitmap bitmap(png.width(), png.height());
    const bool withAlpha = alpha != nullptr && png.alpha();
    if (alpha != nullptr)
        alpha->assign(withAlpha ? bitmap.width() * std::size_t(bitmap.height()) : 0, 0);
    NullProgress unshown;
    RowProgress done(progress != nullptr ? *progress : unshown, bitmap.height());
    for (int y = 0; y < bitmap.height(); ++y) {
        Pixels24 row{bitmap.row(y), bitmap.width(), 1, 0};
        png.readRows(row, withAlpha ? alpha->data() + std::size_t(y) * bitmap.width() : nullptr);
        done.rowsDone(y + 1);
    }
    png.finish();
    bitmap.resolution = png.resolution();
    return bitmap;
}

void writePng(const ByteWriter& out, const Bitmap& bitmap, const std::uint8_t* alpha,
              const PngChunks* kept) {
    PngWriter writer(out, bitmap.width(), bitmap.height(), alpha != nullptr, kept,
                     bitmap.resolution);
    for (int y = 0; y < bitmap.height(); ++y)
        writer.writeRow(bitmap.row(y), alpha ? alpha + std::size_t(y) * bitmap.width() : nullptr);
    writer.finish(kept);
}

} // namespace mirovant
