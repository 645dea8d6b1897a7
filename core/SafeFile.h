#pragma once
// Replacing a file's contents so that a failure leaves the old file byte for byte as it was:
// the new contents go to a temporary file beside the target (created exclusively), are flushed
// to disk and only then renamed over the target.

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Copies within the kernel; a refusal (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP) makes the copy
    // go on through read and write.
    virtual ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset,
                                    std::size_t size, unsigned flags) const;
};

const FileCalls& systemFileCalls();

// Replaces the file at path with the bytes of parts, written one after the other.
// - A symbolic link is followed: the file it points to is replaced, the link stays.
// - An existing file keeps its permission bits (and, where allowed, its owner); a new file gets
//   0666 less the process umask.
// - The temporary file is ".<name>.<random>.tmp" in the target's folder; it is removed on any
//   failure, and the target is then left unchanged.
// Throws FileError: CannotCreate (the temporary file cannot be created, or the target is not a
// regular file or not writable by this process; path as given in the message), WriteFailed (a
// write, fsync, close or the rename failed).
void replaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                 const FileCalls& calls = systemFileCalls());

// Where a writer puts the new contents, in order. Both calls throw FileError WriteFailed.
class FileSink {
public:
    FileSink(int fd, const FileCalls& calls) : fd_(fd), calls_(calls) {}
    void write(std::span<const std::uint8_t> bytes);
    // Appends size bytes of the file open as `from`, starting at offset, without passing them
    // through this process where the system can (copy_file_range). The source must hold them.
    void copyFrom(int from, std::uint64_t offset, std::uint64_t size);

private:
    void copyByReading(int from, std::uint64_t offset, std::uint64_t size);
    int fd_;
    const FileCalls& calls_;
    bool kernelCopy_ = true;
};

// replaceFile with the contents made by writer. Anything writer throws removes the temporary
// file, leaves the target unchanged and is passed on as it stands.
void replaceFileWith(const std::string& path, const std::function<void(FileSink&)>& writer,
                     const FileCalls& calls = systemFileCalls());

} // namespace mirovant
