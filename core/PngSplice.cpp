#include "PngSplice.h"

#include "PictureFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace mirovant {

namespace {

// The farthest a deflate back-reference reaches.
constexpr std::uint64_t kWindow = 32768;
// Image data chunks written are at most this long.
constexpr std::size_t kIdatBytes = std::size_t{1} << 16;
constexpr std::size_t kPiece = std::size_t{1} << 16;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

void putBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// The source's image data, read in order across its IDAT chunks (the bytes as stored, without
// moving the decoder), each chunk's checksum checked at its end. Chunks before the first IDAT
// were read and checked by the decoder.
class StoredImageData {
public:
    explicit StoredImageData(const PngReader& png) : png_(png) {}

    // Up to size bytes of the image data; 0 at its end. Nothing when a chunk is cut short or its
    // checksum does not hold.
    std::optional<std::size_t> read(std::uint8_t* into, std::size_t size) {
        while (left_ == 0) {
            if (ended_) return 0;
            if (inChunk_ && !closeChunk()) return std::nullopt;
            if (!openChunk()) return std::nullopt;
        }
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size, left_));
        png_.readAtOffset(into, n, dataAt_);
        crc_ = crc32(crc_, into, static_cast<uInt>(n));
        dataAt_ += n;
        left_ -= n;
        return n;
    }
    // After the end: where the first chunk after the image data starts.
    std::uint64_t next() const { return at_; }

private:
    bool closeChunk() {
        std::uint8_t stored[4];
        png_.readAtOffset(stored, 4, dataAt_);
        inChunk_ = false;
        at_ = dataAt_ + 4;
        return crc_ == bigEndian(stored);
    }
    // Opens the next IDAT chunk (skipping the chunks before the first); at the first other
    // chunk after them the image data has ended.
    bool openChunk() {
        for (;;) {
            if (at_ + 12 > png_.fileSize()) return false;
            std::uint8_t head[8];
            png_.readAtOffset(head, sizeof head, at_);
            const std::uint32_t length = bigEndian(head);
            if (length > 0x7FFFFFFF || at_ + 12 + length > png_.fileSize()) return false;
            if (std::memcmp(head + 4, "IDAT", 4) != 0) {
                if (started_) {
                    ended_ = true;
                    return true;
                }
                at_ += 12 + std::uint64_t(length);
                continue;
            }
            started_ = inChunk_ = true;
            crc_ = crc32(0, head + 4, 4);
            dataAt_ = at_ + 8;
            left_ = length;
            return true;
        }
    }

    const PngReader& png_;
    std::uint64_t at_ = 8; // the chunk being read, or the one after the image data
    std::uint64_t dataAt_ = 0;
    std::uint64_t left_ = 0;
    uLong crc_ = 0;
    bool started_ = false, inChunk_ = false, ended_ = false;
};

// True when the image data is followed by the end chunk alone, as stored; anything else after
// it is left to the reader, which reads and checks those chunks as the whole rewrite does.
bool onlyEndFollows(const PngReader& png, std::uint64_t at) {
    static constexpr std::uint8_t kEnd[12] = {0,   0,   0,    0,    'I',  'E',
                                              'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (at + sizeof kEnd > png.fileSize()) return false;
    std::uint8_t chunk[sizeof kEnd];
    png.readAtOffset(chunk, sizeof chunk, at);
    return std::memcmp(chunk, kEnd, sizeof kEnd) == 0;
}

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters row (n bytes, bpp bytes a pixel) against above with the given filter type into out,
// the type first.
void filterRow(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
               int bpp, std::uint8_t* out) {
    out[0] = type;
    ++out;
    for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= std::size_t(bpp) ? row[i - bpp] : 0;
        const int b = above[i];
        const int c = i >= std::size_t(bpp) ? above[i - bpp] : 0;
        const int predicted = type == 1   ? a
                              : type == 2 ? b
                              : type == 3 ? (a + b) >> 1
                              : type == 4 ? paeth(a, b, c)
                                          : 0;
        out[i] = static_cast<std::uint8_t>(row[i] - predicted);
    }
}

// A raw deflate stream of the rows before the copied blocks, kept in memory until the copy is
// proven; ended with a sync flush (byte-aligned, no final block) so the copied blocks follow.
class HeadDeflate {
public:
    HeadDeflate() {
        // Level 4 and filtered data, as the whole rewrite compresses.
        if (deflateInit2(&z_, 4, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) throw std::bad_alloc();
    }
    ~HeadDeflate() {
        if (!ended_) deflateEnd(&z_);
    }
    HeadDeflate(const HeadDeflate&) = delete;
    HeadDeflate& operator=(const HeadDeflate&) = delete;

    void add(const std::uint8_t* data, std::size_t size) {
        adler_ = adler32_z(adler_, data, size);
        z_.next_in = const_cast<std::uint8_t*>(data);
        z_.avail_in = static_cast<uInt>(size);
        run(Z_NO_FLUSH);
    }
    // The last bytes, then the compressor's memory given back.
    void end() {
        run(Z_SYNC_FLUSH);
        deflateEnd(&z_);
        ended_ = true;
    }
    // The compressed bytes, in pieces (kept apart so that growing never copies them).
    const std::vector<std::vector<std::uint8_t>>& pieces() const { return out_; }
    uLong adler() const { return adler_; }

private:
    void run(int flush) {
        do {
            if (out_.empty() || out_.back().size() == kPiece) out_.emplace_back().reserve(kPiece);
            std::vector<std::uint8_t>& piece = out_.back();
            const std::size_t at = piece.size();
            piece.resize(kPiece);
            z_.next_out = piece.data() + at;
            z_.avail_out = static_cast<uInt>(kPiece - at);
            if (deflate(&z_, flush) == Z_STREAM_ERROR) throw std::bad_alloc();
            piece.resize(kPiece - z_.avail_out);
        } while (z_.avail_out == 0 || z_.avail_in > 0);
    }

    z_stream z_{};
    std::vector<std::vector<std::uint8_t>> out_;
    uLong adler_ = adler32(0, nullptr, 0);
    bool ended_ = false;
};

// Image data chunks of at most kIdatBytes, in order, to the sink.
class IdatWriter {
public:
    explicit IdatWriter(FileSink& sink) : sink_(sink) { buffer_.reserve(kIdatBytes); }
    void add(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, kIdatBytes - buffer_.size());
            buffer_.insert(buffer_.end(), data, data + n);
            data += n, size -= n;
            if (buffer_.size() == kIdatBytes) flush();
        }
    }
    void flush() {
        if (!buffer_.empty()) writeChunk(sink_, "IDAT", buffer_);
        buffer_.clear();
    }
    static void writeChunk(FileSink& sink, const char* type, std::span<const std::uint8_t> body) {
        writePngChunk([&sink](std::span<const std::uint8_t> bytes) { sink.write(bytes); }, type,
                      body);
    }

private:
    FileSink& sink_;
    std::vector<std::uint8_t> buffer_;
};

// Where the copied blocks begin and what the proof found.
struct Proof {
    std::uint64_t startBit = 0; // in the deflate data (after the two-byte zlib header)
    std::uint64_t endBit = 0;   // where the final block ends
    uLong tailAdler = adler32(0, nullptr, 0);
    std::uint64_t tailLength = 0;
    bool chunksAfter = false;
};

// One row of top as the file's samples: R, G, B (and A).
void sourceRow(TopRows& top, int y, bool alpha, std::uint8_t* out) {
    const std::uint8_t* bgr = top.pixels().row(y);
    const std::uint8_t* a = top.alphaRow(y);
    const int step = alpha ? 4 : 3;
    for (int x = 0; x < top.width; ++x) {
        std::uint8_t* p = out + std::size_t(x) * step;
        p[0] = bgr[3 * x + 2], p[1] = bgr[3 * x + 1], p[2] = bgr[3 * x];
        if (alpha) p[3] = a != nullptr ? a[x] : 0xFF;
    }
}

class Splice {
public:
    Splice(PngReader& png, TopRows& top, int changedRows,
           const std::function<void(std::int64_t)>& rowsDone)
        : png_(png), top_(top), rows_(changedRows + 1), rowsDone_(rowsDone),
          stride_(1 + std::size_t(png.width()) * png.channels()),
          changedEnd_(std::uint64_t(rows_) * stride_),
          rawSize_(std::uint64_t(png.height()) * stride_), filters_(std::size_t(rows_)) {}

    // Inflates the source's image data whole, compressing the head on the way.
    TailCopy prove() {
        StoredImageData idat(png_);
        std::uint8_t header[2];
        for (std::size_t got = 0; got < 2;) {
            const auto n = idat.read(header + got, 2 - got);
            if (!n || *n == 0) return TailCopy::Unusual;
            got += *n;
        }
        // Deflate with a window of at most 32 KiB, no preset dictionary.
        if ((header[0] & 0x0F) != 8 || (header[0] >> 4) > 7 || (header[1] & 0x20) != 0 ||
            (header[0] * 256 + header[1]) % 31 != 0)
            return TailCopy::Unusual;

        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
        struct End {
            z_stream& z;
            ~End() { inflateEnd(&z); }
        } end{z};
        std::vector<std::uint8_t> in(kPiece), out(kPiece);
        bool found = false;
        int ret = Z_OK;
        while (ret != Z_STREAM_END) {
            if (z.avail_in == 0) {
                const auto n = idat.read(in.data(), in.size());
                if (!n || *n == 0) return TailCopy::Unusual; // cut short or broken
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(*n);
            }
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            ret = inflate(&z, Z_BLOCK);
            if (ret == Z_MEM_ERROR) throw std::bad_alloc();
            if (ret != Z_OK && ret != Z_STREAM_END && (ret != Z_BUF_ERROR || z.avail_in != 0))
                return TailCopy::Unusual;
            const std::size_t produced = out.size() - z.avail_out;
            if (!take(out.data(), produced, found)) return TailCopy::Unusual;
            // Inflate stops after the final block too, before it skips to the next byte.
            if ((z.data_type & 128) != 0 && (z.data_type & 64) != 0)
                proof_.endBit = std::uint64_t(z.total_in) * 8 - (z.data_type & 7);
            // A block boundary a window past the changed bytes: the copy starts here.
            if (!found && ret == Z_OK && (z.data_type & 128) != 0 && (z.data_type & 64) == 0 &&
                pos_ >= changedEnd_ + kWindow) {
                found = true;
                proof_.startBit = std::uint64_t(z.total_in) * 8 - (z.data_type & 7);
                head_.end();
            }
        }
        if (pos_ != rawSize_) return TailCopy::Unusual;
        if (!found) return TailCopy::NoBoundary;
        if (proof_.endBit <= proof_.startBit) return TailCopy::Unusual;

        // The zlib checksum after the deflate data, then nothing more in the image data.
        std::uint8_t stored[4];
        std::size_t got = std::min<std::size_t>(z.avail_in, 4);
        std::memcpy(stored, z.next_in, got);
        if (z.avail_in > 4) return TailCopy::Unusual;
        while (got < 4) {
            const auto n = idat.read(stored + got, 4 - got);
            if (!n || *n == 0) return TailCopy::Unusual;
            got += *n;
        }
        std::uint8_t extra;
        const auto more = idat.read(&extra, 1);
        if (!more || *more != 0) return TailCopy::Unusual;
        const uLong whole = adler32_combine(sourceAdler_, proof_.tailAdler,
                                            static_cast<z_off_t>(proof_.tailLength));
        if (whole != bigEndian(stored)) return TailCopy::Unusual;

        proof_.chunksAfter = !onlyEndFollows(png_, idat.next());
        rowsDone_(png_.height());
        return TailCopy::Copied;
    }

    // Writes the picture: the chunks before the image data, the new head and the copied
    // blocks, then the texts after the image data and the end.
    void write(const PngChunks& before, FileSink& sink) {
        PngChunks after;
        if (proof_.chunksAfter) {
            // The reader keeps the texts after the image data once it has read every row.
            std::vector<std::uint8_t> row(std::size_t(png_.width()) * png_.channels());
            while (png_.rowsRead() < png_.height()) png_.readRow(row.data());
            png_.finish();
            after = png_.chunks();
        }
        {
            // The writer puts out the signature and every chunk before the image data as it
            // starts; no row is given to it.
            PngWriter leading([&sink](std::span<const std::uint8_t> bytes) { sink.write(bytes); },
                              png_.width(), png_.height(), png_.alpha(), &before);
        }
        IdatWriter idat(sink);
        const std::uint8_t zlibHeader[2] = {0x78, 0x5E}; // deflate, 32 KiB window, level 4
        idat.add(zlibHeader, 2);
        for (const auto& piece : head_.pieces()) idat.add(piece.data(), piece.size());
        copyBlocks(idat);
        std::uint8_t check[4];
        putBigEndian(
            check, static_cast<std::uint32_t>(adler32_combine(
                       head_.adler(), proof_.tailAdler, static_cast<z_off_t>(proof_.tailLength))));
        idat.add(check, 4);
        idat.flush();
        for (std::size_t i = after.textsBeforeImage; i < after.texts.size(); ++i)
            IdatWriter::writeChunk(sink, after.texts[i].type, after.texts[i].body);
        IdatWriter::writeChunk(sink, "IEND", {});
    }

private:
    // Takes size inflated bytes at pos_: the filter types of every row are checked (those of the
    // changed rows kept), the head is compressed, the copied part summed.
    bool take(const std::uint8_t* data, std::size_t size, bool copying) {
        if (size > rawSize_ - pos_) return false;
        const std::uint64_t from = pos_, to = pos_ + size;
        for (std::uint64_t row = (from + stride_ - 1) / stride_; row * stride_ < to; ++row) {
            const std::uint8_t type = data[row * stride_ - from];
            if (type > 4) return false;
            if (row < std::uint64_t(rows_)) filters_[row] = type;
        }
        if (copying) {
            proof_.tailAdler = adler32_z(proof_.tailAdler, data, size);
            proof_.tailLength += size;
        } else {
            sourceAdler_ = adler32_z(sourceAdler_, data, size);
            if (to > changedEnd_) {
                if (from <= changedEnd_) addNewRows();
                const std::uint64_t skip = from < changedEnd_ ? changedEnd_ - from : 0;
                head_.add(data + skip, size - skip);
            }
        }
        pos_ = to;
        // Rows are told done once the copy has a start: a picture written whole after all is
        // shown as the whole rewrite goes.
        if (copying && to / stride_ != from / stride_) rowsDone_(std::int64_t(to / stride_));
        return true;
    }

    // The changed rows and the one after them, filtered as the source filtered them.
    void addNewRows() {
        const std::size_t n = stride_ - 1;
        std::vector<std::uint8_t> above(n, 0), row(n), filtered(stride_);
        for (int y = 0; y < rows_; ++y) {
            sourceRow(top_, y, png_.alpha(), row.data());
            filterRow(filters_[y], row.data(), above.data(), n, png_.channels(), filtered.data());
            head_.add(filtered.data(), filtered.size());
            std::swap(above, row);
        }
    }

    // The source's deflate data from the start bit to the end of its final block, shifted to
    // start on a byte.
    void copyBlocks(IdatWriter& idat) {
        StoredImageData stored(png_);
        std::vector<std::uint8_t> in(kPiece), out(kPiece);
        // Bytes of the image data (after the two-byte zlib header): the first and the one after
        // the last that hold bits of the copy.
        const std::uint64_t first = 2 + proof_.startBit / 8;
        const std::uint64_t end = 2 + (proof_.endBit + 7) / 8;
        const unsigned shift = proof_.startBit % 8;
        // Bits of the last byte that belong to the final block, beyond the shift.
        const int lastBits = int(proof_.endBit - (end - 3) * 8) - int(shift);
        std::uint64_t at = 0;
        bool havePrevious = false;
        std::uint8_t previous = 0;
        while (at < end) {
            const auto n =
                stored.read(in.data(), std::size_t(std::min<std::uint64_t>(in.size(), end - at)));
            if (!n || *n == 0)
                throw PictureRefusal(PictureProblem::BrokenPng, nullptr,
                                     "the file changed while it was written");
            std::size_t outSize = 0;
            for (std::size_t i = at < first ? std::size_t(std::min<std::uint64_t>(first - at, *n))
                                            : 0;
                 i < *n; ++i) {
                const std::uint8_t b = in[i];
                if (havePrevious)
                    out[outSize++] =
                        static_cast<std::uint8_t>((previous >> shift) | (b << (8 - shift)));
                previous = b;
                havePrevious = true;
            }
            at += *n;
            idat.add(out.data(), outSize);
        }
        if (lastBits > 0) {
            const std::uint8_t last =
                static_cast<std::uint8_t>((previous >> shift) & ((1u << lastBits) - 1));
            idat.add(&last, 1);
        }
    }

    PngReader& png_;
    TopRows& top_;
    int rows_; // the changed rows and the one after them
    const std::function<void(std::int64_t)>& rowsDone_;
    std::size_t stride_;
    std::uint64_t changedEnd_;
    std::uint64_t rawSize_;
    std::vector<std::uint8_t> filters_;
    std::uint64_t pos_ = 0;
    uLong sourceAdler_ = adler32(0, nullptr, 0);
    HeadDeflate head_;
    Proof proof_;
};

} // namespace

TailCopy writeCopyingTail(PngReader& png, TopRows& top, int changedRows, const PngChunks& kept,
                          FileSink& sink, const std::function<void(std::int64_t)>& rowsDone) {
    if (png.interlaced()) return TailCopy::Interlaced;
    if (!png.keptAsIs()) return TailCopy::Converted;
    if (changedRows + 1 >= png.height()) return TailCopy::NoTail;
    Splice splice(png, top, changedRows, rowsDone);
    const TailCopy proven = splice.prove();
    if (proven != TailCopy::Copied) return proven;
    splice.write(kept, sink);
    return TailCopy::Copied;
}

} // namespace mirovant
