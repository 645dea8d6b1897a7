#include "FileRead.h"

#include "FileError.h"
#include "PictureFormat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Bytes data = std::move(start);
    std::size_t used = data.size();
    const auto tooLong = [&] {
        return PictureRefusal(PictureProblem::TooLarge, nullptr,
                              "more than " + std::to_string(limit) + " bytes");
    };
    for (;;) {
        if (used == data.size()) {
            if (used >= limit) {
                if (enough) break;
                std::uint8_t probe;
                if (readStream(fd, &probe, 1) == 0) break;
                throw tooLong();
            }
            const std::uint64_t grown = std::max<std::uint64_t>(1 << 16, used * 2);
            data.resize(static_cast<std::size_t>(std::min(grown, limit)));
        }
        const std::size_t got = readStream(fd, data.data() + used, data.size() - used);
        used += got;
        if (used < data.size()) break;
    }
    data.resize(used);
    return data;
}

} // namespace mirovant
