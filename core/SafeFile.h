#pragma once
// Replacing a file's contents so that a failure leaves the old file byte for byte as it was:
// the new contents go to a temporary file beside the target (created exclusively), are flushed
// to disk and only then renamed over the target.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

namespace mirovant {

// The system calls a replace makes once the temporary file is open. Tests derive from this to
// make one of them fail; the program uses the plain calls (systemFileCalls()). Each returns what
// the system call of the same name returns (-1 with errno on failure).
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual ssize_t write(int fd, const void* data, std::size_t size) const;
    virtual int fsync(int fd) const;
    virtual int close(int fd) const;
    virtual int rename(const char* from, const char* to) const;
};

const FileCalls& systemFileCalls();

// Replaces the file at path with the bytes of parts, written one after the other.
// - A symbolic link is followed: the file it points to is replaced, the link stays.
// - An existing file keeps its permission bits (and, where allowed, its owner); a new file gets
//   0666 less the process umask.
// - The temporary file is ".<name>.<random>.tmp" in the target's folder; it is removed on any
//   failure, and the target is then left unchanged.
// Throws FileError: CannotCreate (the temporary file cannot be created, or the target is not a
// regular file or not writable by this process; path as given in the message), WriteFailed (a write, fsync, close or the rename
// failed).
void replaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                 const FileCalls& calls = systemFileCalls());

} // namespace mirovant
