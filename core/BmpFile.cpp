#include "BmpFile.h"

#include "BmpDecode.h"
#include "BmpLayout.h"
#include "FileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace mirovant {

namespace {

constexpr std::uint32_t kHeaderBytes = 54;

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::uint64_t regularFileSize(int fd, const std::string& path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw makeFileError(FileErrc::CannotOpen, path, S_ISDIR(st.st_mode) ? EISDIR : 0);
    return static_cast<std::uint64_t>(st.st_size);
}

// 24-bit rows go straight from the file into the picture's memory: one read, no pixel work.
Bitmap readPlain24(int fd, const BmpLayout& layout) {
    Bitmap out(layout.width, layout.height);
    out.resolution = layout.resolution;
    readAt(fd, out.data(), out.dataSize(), layout.pixelOffset);
    finishPlain24(out, layout.topDown);
    return out;
}

// Other encodings are decoded from memory: the file up to the end of its pixel data.
Bitmap readAndDecode(int fd, const BmpLayout& layout) {
    const std::uint64_t end = layout.pixelOffset + layout.pixelBytes;
    const LargeBlock bytes = makeLargeBlock(static_cast<std::size_t>(end));
    readAt(fd, bytes.get(), end, 0);
    return decodeBmpPixels(layout, {bytes.get(), static_cast<std::size_t>(end)});
}

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v), put16(p + 2, v >> 16);
}

} // namespace

Bitmap readBitmapFile(const std::string& path) {
    // Non-blocking, so that a named pipe chosen by mistake is refused instead of waiting forever.
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) throw makeFileError(FileErrc::CannotOpen, path, errno);
    const std::uint64_t size = regularFileSize(file.get(), path);
    if (size == 0) return {};
    std::uint8_t head[kBmpHeadBytes];
    const std::uint64_t headSize = std::min<std::uint64_t>(size, kBmpHeadBytes);
    readAt(file.get(), head, headSize, 0);
    const BmpLayout layout = parseBmpLayout({head, static_cast<std::size_t>(headSize)}, size);
    try {
        if (layout.encoding == BmpEncoding::Plain24) return readPlain24(file.get(), layout);
        return readAndDecode(file.get(), layout);
    } catch (const std::bad_alloc&) {
        throw makeFileError(FileErrc::OutOfMemory);
    }
}

Bitmap decodeBitmap(std::span<const std::uint8_t> file) {
    if (file.empty()) return {};
    const BmpLayout layout =
        parseBmpLayout(file.first(std::min(file.size(), kBmpHeadBytes)), file.size());
    try {
        return decodeBmpPixels(layout, file);
    } catch (const std::bad_alloc&) {
        throw makeFileError(FileErrc::OutOfMemory);
    }
}

bool canWriteBitmapFile(const Bitmap& bitmap) {
    if (bitmap.empty()) return false;
    return std::uint64_t{bitmap.dataSize()} + kHeaderBytes <=
           std::numeric_limits<std::uint32_t>::max();
}

std::vector<std::uint8_t> bitmapFileHeader(const Bitmap& bitmap) {
    return bitmapFileHeader(bitmap.width(), bitmap.height(), bitmap.resolution);
}

std::vector<std::uint8_t> bitmapFileHeader(int width, int height, Resolution resolution) {
    const auto imageSize =
        static_cast<std::uint32_t>(Bitmap::strideFor(width) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> h(kHeaderBytes, 0);
    h[0] = 'B', h[1] = 'M';
    put32(&h[2], kHeaderBytes + imageSize);
    put32(&h[10], kHeaderBytes);
    put32(&h[14], 40);
    put32(&h[18], static_cast<std::uint32_t>(width));
    put32(&h[22], static_cast<std::uint32_t>(height));
    put16(&h[26], 1);
    put16(&h[28], 24);
    put32(&h[34], imageSize);
    put32(&h[38], static_cast<std::uint32_t>(resolution.xPelsPerMeter));
    put32(&h[42], static_cast<std::uint32_t>(resolution.yPelsPerMeter));
    return h;
}

void writeBitmapFile(const std::string& path, const Bitmap& bitmap, const FileCalls& calls) {
    if (!canWriteBitmapFile(bitmap)) throw makeFileError(FileErrc::CannotCreate, path);
    const std::vector<std::uint8_t> header = bitmapFileHeader(bitmap);
    const std::span<const std::uint8_t> parts[] = {header, {bitmap.data(), bitmap.dataSize()}};
    replaceFile(path, parts, calls);
}

} // namespace mirovant
