#include "FileRead.h"
#include <fcntl.h>
#include <sys/stat.h>

#include "FileError.h"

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

} // namespace mirovant
