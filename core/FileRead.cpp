#include "FileRead.h"

#include "FileError.h"
#include "PictureFormat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovant {

void readAt(int fd, std::uint8_t* into, std::uint64_t size, std::uint64_t offset) {
    while (size > 0) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
        const ssize_t n = ::pread(fd, into, chunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw makeFileError(FileErrc::ReadPastEnd, {}, n < 0 ? errno : 0);
        into += n, size -= std::uint64_t(n), offset += std::uint64_t(n);
    }
}

int openRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw makeFileError(FileErrc::CannotOpen, path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int reason = S_ISDIR(st.st_mode) ? EISDIR : 0;
        ::close(fd);
        throw makeFileError(FileErrc::CannotOpen, path, reason);
    }
    return fd;
}

std::size_t readStream(int fd, std::uint8_t* into, std::size_t size) {
    std::size_t used = 0;
    while (used < size) {
        const ssize_t got = ::read(fd, into + used, size - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    return used;
}

Bytes readWholeStream(int fd, std::uint64_t limit, Bytes start, bool enough) {
    // Read in pieces and put together once: a vector grown by doubling would hold up to three
    // times the stream at its peak.
    std::vector<Bytes> pieces;
    std::uint64_t total = start.size();
    pieces.push_back(std::move(start));
    for (;;) {
        if (total >= limit) {
            std::uint8_t probe;
            if (enough || readStream(fd, &probe, 1) == 0) break;
            throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                                 "more than " + std::to_string(limit) + " bytes");
        }
        const std::uint64_t size = std::min<std::uint64_t>(
            limit - total, std::clamp<std::uint64_t>(total, 1 << 16, 1 << 22));
        Bytes piece(static_cast<std::size_t>(size));
        piece.resize(readStream(fd, piece.data(), piece.size()));
        total += piece.size();
        const bool ended = piece.size() < size;
        pieces.push_back(std::move(piece));
        if (ended) break;
    }
    if (pieces.size() == 1) return std::move(pieces.front());
    Bytes data(static_cast<std::size_t>(total));
    std::size_t at = 0;
    for (Bytes& piece : pieces) {
        std::copy(piece.begin(), piece.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
        at += piece.size();
        Bytes().swap(piece);
    }
    return data;
}

} // namespace mirovant
