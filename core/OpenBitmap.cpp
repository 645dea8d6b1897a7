/*
 * Gives one way to read a bitmap held either by an owned file descriptor or by a borrowed memory
 * span. The header layout is parsed once, at construction. read copies bytes from whichever source
 * is set, and readPicture uses it to load the pixels. The destructor closes the descriptor. A move
 * sets the source's descriptor to -1, so only one object closes it.
 */
#include "OpenBitmap.h"

#include "BmpDecode.h"
#include "FileError.h"
#include "FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirovant {

OpenBitmap::OpenBitmap(const std::string& path) : OpenBitmap(openRegularFile(path)) {}

OpenBitmap::OpenBitmap(int fd) : fd_(fd) {
    try {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
        size_ = static_cast<std::uint64_t>(st.st_size);
        // An empty file keeps the default layout, and readPicture then returns an empty Bitmap.
        if (size_ == 0) return;
        std::uint8_t head[kBmpHeadBytes];
        // A file shorter than the head passes only the bytes it has. The parser also receives the
        // full file size.
        const std::uint64_t headSize = std::min<std::uint64_t>(size_, kBmpHeadBytes);
        readAt(fd_, head, headSize, 0);
        layout_ = parseBmpLayout({head, static_cast<std::size_t>(headSize)}, size_);
    } catch (...) {
        ::close(fd_);
        // A constructor that throws never runs the destructor, so the descriptor is closed here
        // before rethrowing.
        throw;
    }
}

OpenBitmap::OpenBitmap(std::span<const std::uint8_t> bytes) : memory_(bytes), size_(bytes.size()) {
    if (size_ > 0)
        layout_ = parseBmpLayout(bytes.first(std::min(bytes.size(), kBmpHeadBytes)), size_);
}

OpenBitmap::OpenBitmap(OpenBitmap&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), memory_(other.memory_), size_(other.size_),
      layout_(other.layout_) {}

void OpenBitmap::read(std::uint8_t* into, std::uint64_t size, std::uint64_t offset) const {
    if (fd_ >= 0) return readAt(fd_, into, size, offset);
    // Both tests are written so that offset + size is never formed and so cannot wrap.
    if (offset > memory_.size() || memory_.size() - offset < size)
        throw makeFileError(FileErrc::ReadPastEnd);
    if (size > 0) std::memcpy(into, memory_.data() + offset, size);
}

OpenBitmap::~OpenBitmap() {
    if (fd_ >= 0) ::close(fd_);
}

Bitmap OpenBitmap::readPicture() const {
    if (size_ == 0) return {};
    if (layout_.encoding == BmpEncoding::Plain24) {
        // 24-bit rows go straight from the file into the picture's memory: one read, no
        // pixel work.
        Bitmap out(layout_.width, layout_.height);
        out.resolution = layout_.resolution;
        read(out.data(), out.dataSize(), layout_.pixelOffset);
        finishPlain24(out, layout_.topDown);
        return out;
    }
    // Other encodings are decoded from memory: the file up to the end of its pixel data.
    const std::uint64_t end = layout_.pixelOffset + layout_.pixelBytes;
    // The buffer starts at file byte 0 because the layout's offsets count from the start of the
    // file.
    const LargeBlock bytes = makeLargeBlock(static_cast<std::size_t>(end));
    read(bytes.get(), end, 0);
    return decodeBmpPixels(layout_, {bytes.get(), static_cast<std::size_t>(end)});
}

} // namespace mirovant
