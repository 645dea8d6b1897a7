#pragma once
// Replacing a file's contents so that the file stays what it was, and is at every moment either
// the old file or the new one, whole.
//
// Where it can, a save is atomic: the new contents go to a temporary file beside the target,
// created without a name (O_TMPFILE) where the filesystem offers it, so that a process killed
// meanwhile leaves nothing behind, and readable by its owner alone. It is flushed to disk and
// given the old file's owner and group, extended attributes (ACLs included) and permission bits,
// then named and renamed over the target in two system calls with every signal held; elsewhere
// the temporary file has a name ".<name>.<random>.tmp" from the start. Any failure leaves the
// old file byte for byte as it was.
//
// A rename would make the file another one where the folder is not writable by this process,
// where the file has more than one hard link, where the new file could not be given the old
// one's owner, group or attributes (the file of another user in a shared folder), and where the
// old file cannot be read. Such a file is written in place, the way editors that keep a file's
// identity do it: the whole new size is reserved first; a complete, flushed copy of the old
// contents is made beside the file, or where that folder takes no new file in the user's cache
// folder (see copyNameBeside), readable by the user alone and named only once complete; then the
// new contents are written, the file cut to their size and flushed, and only then is the copy
// removed. A failure at any step puts the old contents back from the copy before it is reported.
// Ctrl-C, SIGTERM and SIGHUP are held off until the write is done; a process killed meanwhile
// (SIGKILL, a crash) leaves the copy, which leftoverCopyOf finds and which nothing here ever
// removes. A file this process may write but not read cannot be copied: it is written in place
// without a copy, as before, and a full disk is refused before a byte of it changes.
//
// The space reserved before writing is given back once the contents are written: a file
// occupies what its size needs. Where no room is left for the most the contents may take, the
// save goes on without a reservation: a disk that is really too full then fails a write, and the
// old file stays (or is put back from its copy). Only a file written in place without a copy
// is refused at once.

#include "FileError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
    // Creates the temporary file and the copy of the old contents (O_TMPFILE in their folder, or
    // O_CREAT | O_EXCL) and opens the target for a write in place.
    virtual int open(const char* path, int flags, mode_t mode) const;
    virtual ssize_t write(int fd, const void* data, std::size_t size) const;
    virtual int fsync(int fd) const;
    virtual int close(int fd) const;
    virtual int rename(const char* from, const char* to) const;
    // Gives a file created without a name its name (from "/proc/self/fd/N", AT_SYMLINK_FOLLOW);
    // EEXIST when the name is taken.
    virtual int linkat(int fromFolder, const char* from, int toFolder, const char* to,
                       int flags) const;
    // Removes the copy of the old contents once a write in place is done or undone.
    virtual int unlink(const char* path) const;
    // Gives the temporary file the old file's owner and group.
    virtual int fchown(int fd, uid_t owner, gid_t group) const;
    // Copies one extended attribute of the old file onto the temporary file.
    virtual int fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                          int flags) const;
    // Reserves space without changing the file's size (FALLOC_FL_KEEP_SIZE). EOPNOTSUPP or
    // ENOSYS where the filesystem cannot; the free space is then compared instead. Also gives
    // the reserved space past the end back (FALLOC_FL_PUNCH_HOLE), where cutting does not.
    virtual int fallocate(int fd, int mode, off_t offset, off_t length) const;
    // Cuts a file to the new contents' size, which also gives back the space reserved past it.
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
// - The temporary file has no name until it is renamed over the target (or is
//   ".<name>.<random>.tmp" in the target's folder); it is removed on any failure, and the target
//   is then left unchanged. A write in place that fails is undone from its copy.
// - A copy left by an earlier save in place that did not finish (leftoverCopyOf) refuses the
//   save with UnfinishedSave, before anything is touched: the user decides what becomes of it.
// Throws FileError, always with the system's errno as reason() (ENOSPC, ENAMETOOLONG, EPERM...)
// and the role Output:
// - CannotCreate (path as given): the target cannot be reached (ENAMETOOLONG, ENOENT for a
//   missing folder), is no regular file (EISDIR, EINVAL), a link is refused (EACCES) or loops
//   (ELOOP), the file may not be written (EACCES, EROFS; EPERM when it is immutable or
//   append-only), or a new file cannot be created in its folder.
// - WriteFailed: the space cannot be reserved for a file written in place without a copy
//   (ENOSPC, EDQUOT), the copy of the old contents cannot be made, or a write, flush, close or
//   the rename failed.
// - UnfinishedSave (a CannotCreate, reason EEXIST) as above.
void replaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                 const FileCalls& calls = systemFileCalls());

// Where a writer puts the new contents, in order. Both calls throw FileError WriteFailed (role
// Output); copyFrom throws ReadPastEnd without a role when its source fails or ends early.
class FileSink {
public:
    FileSink(int fd, const FileCalls& calls) : fd_(fd), calls_(calls) {}
    void write(std::span<const std::uint8_t> bytes);
    // Writes bytes at offset from the start of the contents, for a format whose parts come in
    // another order than the file's (a bitmap's rows from a picture read top-down); the next
    // write goes on after them. Every byte up to the end must be written before the save ends.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Appends size bytes of the file open as `from`, starting at offset, without passing them
    // through this process where the system can (copy_file_range). The source must hold them.
    void copyFrom(int from, std::uint64_t offset, std::uint64_t size);
    // The contents' size so far: the end of the farthest byte written.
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
    std::uint64_t position_ = 0; // where the next write goes
    std::int64_t start_ = -1;    // the descriptor's offset at the first writeAt
};

// replaceFile with the contents made by writer, which writes at most size bytes (the size
// reserved; the space past what was written is given back). Anything writer throws removes the
// temporary file (in place: puts the old contents back), leaves the target unchanged and is
// passed on as it stands.
void replaceFileWith(const std::string& path, std::uint64_t size,
                     const std::function<void(FileSink&)>& writer,
                     const FileCalls& calls = systemFileCalls());

// A save refused because an earlier save in place into the same file did not finish: copy() is
// where that save kept the file's old contents.
class UnfinishedSave : public FileError {
public:
    UnfinishedSave(const std::string& path, std::string copy);
    const std::string& copy() const { return copy_; }

private:
    std::string copy_;
};

// The copy of the old contents of the file at path (symbolic links followed) that a save in
// place under that name left when it did not finish (the process was killed, or the old
// contents could not be put back), or nothing. It is looked for beside the file, then in the
// cache folder; a save through another hard link of the file left its copy under that name.
std::optional<std::string> leftoverCopyOf(const std::string& path);

// Where a save in place keeps the old contents of the file at path (links already followed):
// ".<name>.mirovant-old" beside it. Where that folder takes no new file, the copy goes to
// "mirovant" in the user's cache folder ($XDG_CACHE_HOME, or ~/.cache), open to the user alone,
// as "<name>.<a hash of the file's whole path>.mirovant-old".
std::string copyNameBeside(const std::string& path);

// For a process that ends on a signal: removes the temporary file of the save in progress, if
// it has a name (an unnamed one goes with the process). Async-signal-safe, to be called from a
// signal handler. One save at a time is tracked (the one that started first when several
// threads save at once).
void removeTemporaryFileNow() noexcept;

} // namespace mirovant
