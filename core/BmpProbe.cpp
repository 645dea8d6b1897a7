#include "BmpProbe.h"

#include "Bitmap.h"
#include "FileError.h"
#include "FileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirovant {

namespace {

constexpr std::uint64_t kFileHeaderBytes = 14;
constexpr std::uint64_t kSmallestInfoHeader = 12;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The file's headers cut short: no bitmap, rather than a read past the end.
void refuseShortHeaders(std::span<const std::uint8_t> head) {
    if (head.size() < kFileHeaderBytes + kSmallestInfoHeader)
        throw makeFileError(FileErrc::NotBitmap);
    if (head[0] == 'B' && head[1] == 'M' &&
        head.size() < kFileHeaderBytes + std::uint64_t{le32(head.data() + kFileHeaderBytes)})
        throw makeFileError(FileErrc::NotBitmap);
}

} // namespace

BitmapHead::BitmapHead(BitmapHead&& other) noexcept
    : layout(other.layout), fileSize(other.fileSize), fd_(std::exchange(other.fd_, -1)) {}

BitmapHead& BitmapHead::operator=(BitmapHead&& other) noexcept {
    std::swap(layout, other.layout);
    std::swap(fileSize, other.fileSize);
    std::swap(fd_, other.fd_);
    return *this;
}

BitmapHead::~BitmapHead() {
    if (fd_ >= 0) ::close(fd_);
}

BitmapHead readBitmapHead(const std::string& path) {
    // Non-blocking, so that a named pipe chosen by mistake is refused instead of waiting forever.
    BitmapHead result;
    result.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const int fd = result.fd_;
    if (fd < 0) throw makeFileError(FileErrc::CannotOpen, path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw makeFileError(FileErrc::CannotOpen, path, errno);
    if (!S_ISREG(st.st_mode))
        throw makeFileError(FileErrc::CannotOpen, path, S_ISDIR(st.st_mode) ? EISDIR : 0);
    result.fileSize = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t head[kBmpHeadBytes];
    const auto headSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(result.fileSize, kBmpHeadBytes));
    readAt(fd, head, headSize, 0);
    refuseShortHeaders({head, headSize});
    result.layout = parseBmpLayout({head, headSize}, result.fileSize);
    return result;
}

std::uint64_t decodedBytes(const BmpLayout& layout) {
    return std::uint64_t{Bitmap::strideFor(layout.width)} * std::uint64_t(layout.height);
}

bool tooLargeToPreview(const std::string& path) {
    try {
        return decodedBytes(readBitmapHead(path).layout) > kMaxPreviewPixelBytes;
    } catch (...) {
        return false;
    }
}

} // namespace mirovant
