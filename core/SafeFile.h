#pragma once
// Replacing a file's contents so that the file stays what it was.
//
// Where it can, a save is atomic: the new contents go to a temporary file beside the target,
// created exclusively and readable by its owner alone, are flushed to disk, and the file is
// given the old one's owner and group, extended attributes (ACLs included) and permission bits
// before it is renamed over the target. Any failure then leaves the old file byte for byte as it
// was.
//
// A rename would make the file another one where the folder is not writable by this process,
// where the file has more than one hard link, where the new file could not be given the old
// one's owner, group or attributes (the file of another user in a shared folder), where the old
// file cannot be read, and where the disk holds no room for a second copy. Such a file is
// written in place: the whole new size is reserved first, so that a full disk is refused before
// a byte changes, then the contents are written, the file cut to their size and flushed, and only
// then is the save reported a success. A failure after the reservation (an I/O error) leaves the
// file partly written, as any write in place would; Ctrl-C, SIGTERM and SIGHUP are held off
// until the write is done.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>

namespace mirovant {

// The system calls a replace makes once the target is known. Tests derive from this to make one
// of them fail or to look at the files mid-save; the program uses the plain calls
// (systemFileCalls()). Each returns what the system call of the same name returns (-1 with errno
// on failure).
class FileCalls {
public:
    virtual ~FileCalls() = default;
    // Creates the temporary file (O_CREAT | O_EXCL) and opens the target for a write in place.
    virtual int open(const char* path, int flags, mode_t mode) const;
    virtual ssize_t write(int fd, const void* data, std::size_t size) const;
    virtual int fsync(int fd) const;
    virtual int close(int fd) const;
    virtual int rename(const char* from, const char* to) const;
    // Gives the temporary file the old file's owner and group.
    virtual int fchown(int fd, uid_t owner, gid_t group) const;
    // Copies one extended attribute of the old file onto the temporary file.
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                          int flags) const;
    // Reserves space without changing the file's size (FALLOC_FL_KEEP_SIZE). EOPNOTSUPP or
    // ENOSYS where the filesystem cannot; the free space is then compared instead.
    virtual int fallocate(int fd, int mode, off_t offset, off_t length) const;
    // Cuts a file written in place to the new contents' size.
    virtual int ftruncate(int fd, off_t length) const;
    // Copies within the kernel; a refusal (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP) makes the copy
    // go on through read and write.
    virtual ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset,
                                    std::size_t size, unsigned flags) const;
};

const FileCalls& systemFileCalls();

// Replaces the file at path with the bytes of parts, written one after the other, atomically or
// in place as described above.
// - A symbolic link is followed, as far as 40 links: the file it points to is replaced, the link
//   stays. A link in a sticky folder that others may write (/tmp) is followed only when it
//   belongs to this process's user or to the folder's owner, as the kernel's protected-symlinks
//   rule has it.
// - An existing file keeps its owner and group (where this process may give them), extended
//   attributes and permission bits; a new file gets what the system gives a file created with
//   0666 (the umask, or the folder's default ACL).
// - The temporary file is ".<name>.<random>.tmp" in the target's folder; it is removed on any
//   failure, and the target is then left unchanged.
// Throws FileError, always with the system's errno as reason() (ENOSPC, ENAMETOOLONG, EPERM...):
// - CannotCreate (path as given): the target cannot be reached (ENAMETOOLONG, ENOENT for a
//   missing folder), is no regular file (EISDIR, EINVAL), a link is refused (EACCES) or loops
//   (ELOOP), the file may not be written (EACCES, EROFS; EPERM when it is immutable or
//   append-only), or a new file cannot be created in its folder.
// - WriteFailed: the space cannot be reserved (ENOSPC, EDQUOT) or a write, flush, close or the
//   rename failed.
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
    // Bytes written so far.
    std::uint64_t written() const { return written_; }
    // True when this sink writes into the very file `fd` has open: a save in place onto its own
    // source, where a byte read after being written over is already the new one.
    bool overwrites(int fd) const;

private:
    void copyByReading(int from, std::uint64_t offset, std::uint64_t size);
    int fd_;
    const FileCalls& calls_;
    bool kernelCopy_ = true;
    std::uint64_t written_ = 0;
};

// replaceFile with the contents made by writer, which writes size bytes (the size reserved when
// the file is written in place). Anything writer throws removes the temporary file, leaves the
// target unchanged (in place: partly written) and is passed on as it stands.
void replaceFileWith(const std::string& path, std::uint64_t size,
                     const std::function<void(FileSink&)>& writer,
                     const FileCalls& calls = systemFileCalls());

// For a process that ends on a signal: removes the temporary file of the save in progress, if
// there is one. Async-signal-safe, to be called from a signal handler. One save at a time is
// tracked (the one that started first when several threads save at once).
void removeTemporaryFileNow() noexcept;

} // namespace mirovant
