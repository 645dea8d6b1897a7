#include "PictureFile.h"

#include "BmpDecode.h"
#include "BmpFile.h"
#include "FileError.h"
#include "FileRead.h"
#include "Message.h"
#include "PictureSource.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirovant {

namespace {

// Rows of this many bytes at most pass through memory at once where they must (padded rows).
constexpr std::uint64_t kChunkBytes = 1u << 20;

} // namespace

PictureFile::PictureFile(const std::string& path) : PictureFile(OpenBitmap(path)) {}

PictureFile::PictureFile(OpenBitmap file) {
    if (file.size() > 0 && file.layout().encoding == BmpEncoding::Plain24) {
        width_ = file.layout().width;
        height_ = file.layout().height;
        file_.emplace(std::move(file));
        return;
    }
    whole_ = file.readPicture();
    width_ = whole_.width();
    height_ = whole_.height();
}

Bitmap PictureFile::topRows(int rows) const {
    Bitmap top(width_, rows);
    const std::uint64_t stride = top.stride();
    // A bottom-up file stores the top rows last, already in the order of a bottom-up picture.
    const std::uint64_t first = file_->layout().topDown ? 0 : std::uint64_t(height_ - rows);
    readAt(file_->fd(), top.data(), top.dataSize(), file_->layout().pixelOffset + first * stride);
    finishPlain24(top, file_->layout().topDown);
    top.resolution = file_->layout().resolution;
    return top;
}

void PictureFile::copyLowerRows(FileSink& sink, int rows) const {
    const std::uint64_t stride = Bitmap::strideFor(width_);
    const std::uint64_t count = std::uint64_t(height_ - rows);
    // Stored rows [first, first + count) hold them; a top-down file stores them in the reverse
    // of the order a bottom-up file needs.
    const std::uint64_t first = file_->layout().topDown ? std::uint64_t(rows) : 0;
    const bool reverse = file_->layout().topDown;
    const std::uint64_t pixelOffset = file_->layout().pixelOffset;
    const auto at = [&](std::uint64_t stored) { return pixelOffset + stored * stride; };
    const std::size_t used = std::size_t(width_) * 3;

    // No padding to clear and the rows already in order: the kernel copies the bytes as they are.
    if (used == stride && !reverse) return sink.copyFrom(file_->fd(), at(first), count * stride);
    // Files may carry anything in the padding (ours is zero), and a top-down file's rows must be
    // turned round; these pass through a small buffer, which is faster than a copy per row.
    const std::uint64_t perChunk = std::max<std::uint64_t>(1, kChunkBytes / stride);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(perChunk, count) * stride));
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t m = std::min(perChunk, count - done);
        const std::uint64_t start = reverse ? count - done - m : done;
        readAt(file_->fd(), buffer.data(), m * stride, at(first + start));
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
    // Refused before any row is read; past this point the text fits, and the embedding below
    // has every row it needs.
    if (!fitsPicture(text.size(), w, h)) return HideResult::TooLong;
    if (!picture.streamed()) {
        Bitmap& bitmap = picture.decoded();
        embedMessage(text, bitmap.pixels(), progress);
        writeBitmapFile(out, bitmap, calls);
        return HideResult::Hidden;
    }
    // The same limit writeBitmapFile keeps: the file's size must fit its 32-bit fields.
    if (!canWriteBitmapFile(w, h))
        throw makeFileError(FileErrc::CannotCreate, out, 0, FileRole::Output);
    const std::uint64_t pixelBytes = std::uint64_t(Bitmap::strideFor(w)) * std::uint64_t(h);

    const int rows = messageRows(text.size(), w, h);
    Bitmap top = picture.topRows(rows);
    embedMessage(text, top.pixels(), progress, h);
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
    if (!picture.streamed()) {
        MemorySource source(picture.decoded());
        return readHiddenText(source, progress);
    }
    BmpFileSource source(picture.file());
    return readHiddenText(source, progress);
}

bool fileCarriesText(const std::string& path, const Bitmap& bitmap,
                     std::span<const std::uint8_t> text) {
    return fileCarriesText(path, PictureFormat::Bmp, bitmap, false, text);
}

} // namespace mirovant
