/*
 * Reads bytes from open files and from streams, retrying each system call that a signal
 * interrupts. readAt fills an exact range with pread. openRegularFile opens a path without
 * blocking and refuses anything that is not a regular file. readWholeStream and streamAsFile both
 * build on readStream: the first gathers a stream into memory in growing pieces, and the second
 * copies it into an unnamed temporary file whose length counts every byte.
 */
#include "FileRead.h"

#include "FileError.h"
#include "PictureFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovant {

void readAt(int fd, std::uint8_t* into, std::uint64_t size, std::uint64_t offset) {
    while (size > 0) {
        // Each call asks for at most 1 GiB, so 3 GiB takes at least three preads.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
        const ssize_t n = ::pread(fd, into, chunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // n == 0 means the file ended before size bytes, and is reported with reason 0.
        if (n <= 0) throw makeFileError(FileErrc::ReadPastEnd, {}, n < 0 ? errno : 0);
        into += n, size -= std::uint64_t(n), offset += std::uint64_t(n);
    }
}

int openRegularFile(const std::string& path) {
    // O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw makeFileError(FileErrc::CannotOpen, path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // If fstat fails, st stays zeroed, so the reason is 0.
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
            // At the limit, one probe byte decides: a stream that ends exactly there is accepted.
            // With enough set, it stops without probing.
            if (enough || readStream(fd, &probe, 1) == 0) break;
            throw PictureRefusal(PictureProblem::TooLarge, nullptr,
                                 "more than " + std::to_string(limit) + " bytes");
        }
        const std::uint64_t size = std::min<std::uint64_t>(
            limit - total, std::clamp<std::uint64_t>(total, 1 << 16, 1 << 22));
        Bytes piece(static_cast<std::size_t>(size));
        piece.resize(readStream(fd, piece.data(), piece.size()));
        total += piece.size();
        // A short piece means readStream reached the end of the stream.
        const bool ended = piece.size() < size;
        pieces.push_back(std::move(piece));
        if (ended) break;
    }
    // Only start was read, so it is returned without copying.
    if (pieces.size() == 1) return std::move(pieces.front());
    Bytes data(static_cast<std::size_t>(total));
    std::size_t at = 0;
    for (Bytes& piece : pieces) {
        std::copy(piece.begin(), piece.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
        at += piece.size();
        // Each piece is released once copied, so memory drops as data fills.
        Bytes().swap(piece);
    }
    return data;
}

namespace {

// A new file for reading and writing in folder, without a name: O_TMPFILE, else a name removed
// at once. -1 with errno when neither can be had.
int unnamedFile(const std::string& folder) {
    // O_TMPFILE makes a file with no name; where it fails, mkstemp makes one that is unlinked at
    // once.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.mirovant-stream-XXXXXX";
    const int named = ::mkstemp(name.data());
    if (named < 0) return -1;
    ::unlink(name.c_str());
    ::fcntl(named, F_SETFD, FD_CLOEXEC);
    return named;
}

void writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 is reported as EIO.
        if (n <= 0) throw makeFileError(FileErrc::ReadPastEnd, {}, n < 0 ? errno : EIO);
        data += n, size -= std::size_t(n);
    }
}

} // namespace

int streamAsFile(int fd, std::uint64_t limit, const Bytes& start, std::uint64_t keep) {
    const char* folder = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    const int file = unnamedFile(folder != nullptr && *folder != '\0' ? folder : "/tmp");
    if (file < 0) throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
    try {
        std::uint64_t total = std::min<std::uint64_t>(start.size(), limit);
        // start counts toward limit, but only its first keep bytes are written.
        writeAll(file, start.data(), static_cast<std::size_t>(std::min(total, keep)));
        std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
        while (total < limit) {
            const std::size_t got = readStream(
                fd, buffer.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - total)));
            if (got == 0) break;
            // With keep 10, total 8 and got 5, only 2 bytes are written. The rest are only
            // counted.
            if (total < keep)
                writeAll(file, buffer.data(),
                         static_cast<std::size_t>(std::min<std::uint64_t>(got, keep - total)));
            total += got;
        }
        // ftruncate extends the file to total with zero bytes, and lseek rewinds it for the
        // caller.
        if (::ftruncate(file, off_t(total)) != 0 || ::lseek(file, 0, SEEK_SET) != 0)
            throw makeFileError(FileErrc::ReadPastEnd, {}, errno);
    } catch (...) {
        ::close(file);
        throw;
    }
    return file;
}

} // namespace mirovant
