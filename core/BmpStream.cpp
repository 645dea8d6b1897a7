#include "BmpStream.h"

#include "BmpDecode.h"
#include "BmpFile.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovant {

namespace {

// Rows of this many bytes at most pass through memory at once where they must (padded rows).
constexpr std::uint64_t kChunkBytes = 1u << 20;

} // namespace

PictureFile::PictureFile(const std::string& path) {
    // Non-blocking, so that a named pipe chosen by mistake is refused instead of waiting forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw makeFileError(FileErrc::CannotOpen, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw makeFileError(FileErrc::CannotOpen, path);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    try {
        if (size > 0) {
            std::uint8_t head[kBmpHeadBytes];
            const std::uint64_t headSize = std::min<std::uint64_t>(size, kBmpHeadBytes);
            readAt(fd, head, headSize, 0);
            layout_ = parseBmpLayout({head, static_cast<std::size_t>(headSize)}, size);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (size > 0 && layout_.encoding == BmpEncoding::Plain24) {
        fd_ = fd;
        width_ = layout_.width;
        height_ = layout_.height;
        return;
    }
    ::close(fd);
    whole_ = readBitmapFile(path);
    width_ = whole_.width();
    height_ = whole_.height();
}

PictureFile::~PictureFile() {
    if (fd_ >= 0) ::close(fd_);
}

Bitmap PictureFile::topRows(int rows) const {
    try {
        Bitmap top(width_, rows);
        const std::uint64_t stride = top.stride();
        // A bottom-up file stores the top rows last, already in the order of a bottom-up picture.
        const std::uint64_t first = layout_.topDown ? 0 : std::uint64_t(height_ - rows);
        readAt(fd_, top.data(), top.dataSize(), layout_.pixelOffset + first * stride);
        finishPlain24(top, layout_.topDown);
        top.resolution = layout_.resolution;
        return top;
    } catch (const std::bad_alloc&) {
        throw makeFileError(FileErrc::OutOfMemory);
    }
}

void PictureFile::copyLowerRows(FileSink& sink, int rows) const {
    const std::uint64_t stride = Bitmap::strideFor(width_);
    const std::uint64_t count = std::uint64_t(height_ - rows);
    // Stored rows [first, first + count) hold them; a top-down file stores them in the reverse
    // of the order a bottom-up file needs.
    const std::uint64_t first = layout_.topDown ? std::uint64_t(rows) : 0;
    const bool reverse = layout_.topDown;
    const auto at = [&](std::uint64_t stored) { return layout_.pixelOffset + stored * stride; };
    const std::size_t used = std::size_t(width_) * 3;

    // No padding to clear and the rows already in order: the kernel copies the bytes as they are.
    if (used == stride && !reverse) return sink.copyFrom(fd_, at(first), count * stride);
    // Files may carry anything in the padding (ours is zero), and a top-down file's rows must be
    // turned round; these pass through a small buffer, which is faster than a copy per row.
    const std::uint64_t perChunk = std::max<std::uint64_t>(1, kChunkBytes / stride);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(perChunk, count) * stride));
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t m = std::min(perChunk, count - done);
        const std::uint64_t start = reverse ? count - done - m : done;
        readAt(fd_, buffer.data(), m * stride, at(first + start));
        if (reverse)
            for (std::uint64_t a = 0, b = m - 1; a < b; ++a, --b)
                std::swap_ranges(&buffer[a * stride], &buffer[a * stride] + stride,
                                 &buffer[b * stride]);
        for (std::uint64_t r = 0; r < m; ++r)
            std::memset(&buffer[r * stride + used], 0, stride - used);
        sink.write({buffer.data(), static_cast<std::size_t>(m * stride)});
        done += m;
    }
}

HideResult hideInBitmapFile(PictureFile& picture, const std::string& out,
                            std::span<const std::uint8_t> text, ProgressSink& progress,
                            const FileCalls& calls) {
    const int w = picture.width(), h = picture.height();
    const std::int64_t capacity = maxChars(w, h);
    if (capacity < 0 || text.size() > static_cast<std::uint64_t>(capacity))
        return HideResult::TooLong;
    if (!picture.streamed()) {
        Bitmap& bitmap = picture.decoded();
        if (!embedMessage(text, bitmap.pixels(), progress)) return HideResult::TooLong;
        writeBitmapFile(out, bitmap, calls);
        return HideResult::Hidden;
    }
    // The same limit writeBitmapFile keeps: the file's size must fit its 32-bit fields.
    const std::uint64_t pixelBytes = std::uint64_t(Bitmap::strideFor(w)) * std::uint64_t(h);
    if (pixelBytes + 54 > std::numeric_limits<std::uint32_t>::max())
        throw makeFileError(FileErrc::CannotCreate, out);

    const int rows = messageRows(text.size(), w, h);
    Bitmap top = picture.topRows(rows);
    if (!embedMessage(text, top.pixels(), h, progress)) return HideResult::TooLong;
    const std::vector<std::uint8_t> header = bitmapFileHeader(w, h, top.resolution);
    replaceFileWith(
        out, header.size() + pixelBytes,
        [&](FileSink& sink) {
            if (picture.writtenOverBy(sink)) {
                // Saved in place onto the picture itself: rows would be read after being written
                // over, so they are held first in a file in memory (which may go to swap), as a
                // picture that is not streamed is held whole.
                const int held = ::memfd_create("mirovant-rows", MFD_CLOEXEC);
                if (held < 0) throw makeFileError(FileErrc::OutOfMemory);
                FileSink rowsSink(held, systemFileCalls());
                try {
                    picture.copyLowerRows(rowsSink, rows);
                    sink.write(header);
                    sink.copyFrom(held, 0, rowsSink.written());
                } catch (...) {
                    ::close(held);
                    throw;
                }
                ::close(held);
            } else {
                sink.write(header);
                picture.copyLowerRows(sink, rows);
            }
            sink.write({top.data(), top.dataSize()});
        },
        calls);
    return HideResult::Hidden;
}

std::optional<Bytes> readHiddenText(PictureFile& picture, ProgressSink& progress) {
    if (!picture.streamed()) return extractMessage(picture.decoded().pixels(), progress);
    const int w = picture.width(), h = picture.height();
    Bitmap top = picture.topRows(messageRows(0, w, h));
    if (const auto length = readTextLength(top.pixels(), h)) {
        const int rows = messageRows(*length, w, h);
        if (rows > top.height()) top = picture.topRows(rows);
    }
    // With no length found the header's rows still give the progress steps and the refusal.
    return extractMessage(top.pixels(), h, progress);
}

std::optional<Bytes> readHiddenText(const std::string& path, ProgressSink& progress) {
    PictureFile picture(path);
    return readHiddenText(picture, progress);
}

} // namespace mirovant
