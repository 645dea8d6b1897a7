#include "SafeFile.h"

#include "FileError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#if __has_include(<linux/fs.h>) // not in WebAssembly, which has no files of its own
#include <linux/fs.h>
#endif
#include <pthread.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace mirovant {

int FileCalls::open(const char* path, int flags, mode_t mode) const {
    return ::open(path, flags, mode);
}
ssize_t FileCalls::write(int fd, const void* data, std::size_t size) const {
    return ::write(fd, data, size);
}
int FileCalls::fsync(int fd) const {
    return ::fsync(fd);
}
int FileCalls::close(int fd) const {
    return ::close(fd);
}
int FileCalls::rename(const char* from, const char* to) const {
    return ::rename(from, to);
}
int FileCalls::fchown(int fd, uid_t owner, gid_t group) const {
    return ::fchown(fd, owner, group);
}
int FileCalls::fsetxattr(int fd, const char* name, const void* value, std::size_t size,
                         int flags) const {
    return ::fsetxattr(fd, name, value, size, flags);
}
int FileCalls::fallocate(int fd, int mode, off_t offset, off_t length) const {
    return ::fallocate(fd, mode, offset, length);
}
int FileCalls::ftruncate(int fd, off_t length) const {
    return ::ftruncate(fd, length);
}
ssize_t FileCalls::copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset,
                                   std::size_t size, unsigned flags) const {
    return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
}

const FileCalls& systemFileCalls() {
    static const FileCalls calls;
    return calls;
}

namespace {

// The temporary file of the save in progress, where a signal handler can find it. A handler may
// touch nothing but a fixed buffer and lock-free flags, hence this one process-wide slot.
char gTemporary[PATH_MAX];
std::atomic<bool> gTemporaryClaimed{false};
std::atomic<bool> gTemporaryKnown{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Holds off signals for a few system calls: every signal, so that a temporary file never exists
// unknown to the handler, nor is known after it has been renamed or removed; the signals that
// end a process (Ctrl-C, SIGTERM, SIGHUP) for the whole of a write in place, so that a file
// cannot be left half old and half new by them: they take effect once it is whole.
class SignalsHeld {
public:
    enum Which { All, Ending };
    explicit SignalsHeld(Which which) {
        sigset_t held;
        sigfillset(&held);
        if (which == Ending) {
            sigemptyset(&held);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

// True when this save owns the slot (call with signals held).
bool makeKnown(const std::string& temp) {
    if (temp.size() >= sizeof gTemporary || gTemporaryClaimed.exchange(true)) return false;
    std::memcpy(gTemporary, temp.c_str(), temp.size() + 1);
    gTemporaryKnown.store(true);
    return true;
}

void forget(bool known) {
    if (!known) return;
    gTemporaryKnown.store(false);
    gTemporaryClaimed.store(false);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel's protected-symlinks rule: in a sticky folder that others may write, a link is
// followed only when it belongs to the follower or to the folder's owner. Others could plant a
// link there pointing at a file of ours.
bool mayFollow(const std::string& link, const struct stat& st) {
    if (st.st_uid == ::geteuid()) return true;
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) return false;
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || folder.st_uid == st.st_uid;
}

// Follows symbolic links (also a dangling one) to the path of the file to replace, so that the
// rename replaces that file and not the link. 0, or the errno of a refusal: ELOOP past 40 links,
// as the system counts them, EACCES for a link the rule above refuses.
int resolveLinks(std::string& path) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (hops == 40) return ELOOP;
        if (!mayFollow(path, st)) return EACCES;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return n < 0 ? errno : ENOENT;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
}

// A descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// The file a save replaces, checked before anything is written.
struct OldFile {
    bool exists = false;
    struct stat st {};
    Fd readable; // -1 when this process may write the file but not read it
};

// Opens the old file for reading its attributes; throws CannotCreate (path as the caller gave
// it) when it cannot be reached or may not be written.
void checkOld(const std::string& target, const std::string& path, OldFile& old) {
    const auto refuse = [&](int reason) {
        return makeFileError(FileErrc::CannotCreate, path, reason);
    };
    if (::lstat(target.c_str(), &old.st) != 0) {
        if (errno == ENOENT) return;
        throw refuse(errno);
    }
    old.exists = true;
    if (S_ISDIR(old.st.st_mode)) throw refuse(EISDIR);
    if (!S_ISREG(old.st.st_mode)) throw refuse(EINVAL);
    // The effective user decides, as it would for a write in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw refuse(errno);
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    old.readable.reset(::open(target.c_str(), flags));
    if (old.readable.get() < 0 && errno != EACCES) throw refuse(errno);
    if (old.readable.get() < 0) return;
    if (::fstat(old.readable.get(), &old.st) != 0) throw refuse(errno);
    if (!S_ISREG(old.st.st_mode)) throw refuse(EINVAL);
        // An append-only file may only grow (neither rewritten nor replaced), an immutable one not
        // even that; the access check above already refuses the second.
#ifdef FS_IOC_GETFLAGS
    int attributes = 0;
    if (::ioctl(old.readable.get(), FS_IOC_GETFLAGS, &attributes) == 0 &&
        (attributes & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0)
        throw refuse(EPERM);
#endif
}

std::vector<char> xattrNames(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return {}; // none, or a filesystem without them
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) return names.resize(static_cast<std::size_t>(got)), names;
        if (errno != ERANGE) return {};
    }
}

bool hasName(const std::vector<char>& names, const char* name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1)
        if (std::strcmp(&names[at], name) == 0) return true;
    return false;
}

constexpr const char* kAccessAcl = "system.posix_acl_access";

// An access ACL (struct posix_acl_xattr_header with its entries) with the owner's entry cut to
// read and write and the mask and others' entries emptied: no one but the owner reaches the
// file until its final permission bits, which set all three again, are given.
void makePrivate(std::vector<char>& acl) {
    constexpr std::uint16_t userObj = 0x01, mask = 0x10, other = 0x20;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        std::uint16_t tag, perm;
        std::memcpy(&tag, &acl[at], 2), std::memcpy(&perm, &acl[at + 2], 2);
        if (tag == userObj) perm = 06;
        if (tag == mask || tag == other) perm = 0;
        std::memcpy(&acl[at + 2], &perm, 2);
    }
}

// Copies the extended attributes of from onto to and removes those the new file was given by
// its folder (a default ACL) that the old file lacks. A file's capabilities are not copied: the
// system drops them whenever a file's contents change. False when any cannot be copied.
bool copyAttributes(int from, int to, const FileCalls& calls) {
    const std::vector<char> names = xattrNames(from);
    for (std::size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        if (std::strcmp(name, "security.capability") == 0) continue;
        std::vector<char> value;
        ssize_t size;
        do { // the value may grow between asking its size and reading it
            size = ::fgetxattr(from, name, nullptr, 0);
            if (size < 0) break;
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(from, name, value.data(), value.size());
        } while (size < 0 && errno == ERANGE);
        if (size < 0 && errno == ENODATA) continue; // removed meanwhile
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        if (std::strcmp(name, kAccessAcl) == 0) makePrivate(value);
        if (calls.fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
    const std::vector<char> given = xattrNames(to);
    for (std::size_t at = 0; at < given.size(); at += std::strlen(&given[at]) + 1)
        if (!hasName(names, &given[at]) && ::fremovexattr(to, &given[at]) != 0) return false;
    return true;
}

// What a file created with 0666 in folder would get (the umask, or the folder's default ACL):
// read from an unnamed file there, or from the umask where the filesystem has none.
mode_t newFileMode(const std::string& folder) {
    const Fd probe(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    struct stat st {};
    if (probe.get() >= 0 && ::fstat(probe.get(), &st) == 0) return st.st_mode & 07777;
    std::ifstream status("/proc/self/status");
    std::string key;
    mode_t mask = 022;
    while (status >> key)
        if (key == "Umask:" && status >> std::oct >> mask) break;
    return 0666 & ~mask;
}

bool writeAll(const FileCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes sure size bytes fit in fd's file before anything is written: 0, or the errno (ENOSPC,
// EDQUOT, EFBIG...). Where the filesystem reserves nothing, the free space is compared instead;
// that cannot hold the space for us, but refuses a disk already too full.
int reserve(int fd, std::uint64_t size, const FileCalls& calls) {
    if (size == 0) return 0;
    if (size > std::uint64_t(std::numeric_limits<off_t>::max())) return EFBIG;
    int r;
    while ((r = calls.fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size))) != 0 && errno == EINTR) {}
    if (r == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    struct stat st {};
    struct statvfs fs {};
    if (::fstat(fd, &st) != 0 || ::fstatvfs(fd, &fs) != 0) return 0;
    const std::uint64_t held = std::uint64_t(st.st_blocks) * 512;
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    return size > held && size - held > free ? ENOSPC : 0;
}

// Makes the rename itself durable; the new contents are already safe, so a failure is ignored.
void syncFolder(const std::string& folder) {
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

// The temporary file of an atomic save, removed unless the rename took it.
class Temporary {
public:
    Temporary(const FileCalls& calls) : calls_(calls) {}
    ~Temporary() { discard(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Creates a new, empty file readable by its owner alone beside target; errno when it cannot.
    int create(const std::string& target) {
        std::random_device seed;
        std::mt19937 rng(seed());
        // A name near the system's limit still leaves room for the prefix and suffix.
        const std::string base = folderOf(target) + "/." + nameOf(target).substr(0, 200) + ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = base + std::to_string(rng() % 1000000000u) + ".tmp";
            const SignalsHeld held(SignalsHeld::All);
            fd_ = calls_.open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                known_ = makeKnown(path_);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    int fd() const { return fd_; }
    // Closes the file; 0 or the close's errno.
    int close() {
        const int r = calls_.close(std::exchange(fd_, -1));
        return r == 0 ? 0 : errno;
    }
    // Renames the file over target; 0 or the rename's errno.
    int renameOver(const std::string& target) {
        const SignalsHeld held(SignalsHeld::All);
        if (calls_.rename(path_.c_str(), target.c_str()) != 0) return errno;
        forget(std::exchange(known_, false));
        path_.clear();
        return 0;
    }
    void discard() {
        if (fd_ >= 0) calls_.close(std::exchange(fd_, -1));
        if (path_.empty()) return;
        const SignalsHeld held(SignalsHeld::All);
        ::unlink(path_.c_str());
        forget(std::exchange(known_, false));
        path_.clear();
    }

private:
    const FileCalls& calls_;
    std::string path_;
    int fd_ = -1;
    bool known_ = false;
};

// Prepares the temporary file of an atomic save of an existing file: its owner, group and
// extended attributes are the old file's, its bits still 0600. False (nothing left behind) where
// that cannot be done, and the file must be written in place.
bool adoptOld(Temporary& temp, const std::string& target, const OldFile& old,
              const FileCalls& calls) {
    if (old.st.st_nlink > 1 || old.readable.get() < 0) return false;
    if (temp.create(target) != 0) return false;
    // Always asked: the system alone knows whether this process may give a file away.
    const bool kept = calls.fchown(temp.fd(), old.st.st_uid, old.st.st_gid) == 0 &&
                      copyAttributes(old.readable.get(), temp.fd(), calls) &&
                      ::fchmod(temp.fd(), 0600) == 0;
    if (!kept) temp.discard();
    return kept;
}

void writeInPlace(const std::string& target, const std::string& path, std::uint64_t size,
                  const std::function<void(FileSink&)>& writer, const FileCalls& calls) {
    const SignalsHeld held(SignalsHeld::Ending);
    const int fd = calls.open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) throw makeFileError(FileErrc::CannotCreate, path, errno);
    const auto fail = [&](int reason) {
        calls.close(fd);
        return makeFileError(FileErrc::WriteFailed, {}, reason);
    };
    if (const int reason = reserve(fd, size, calls)) throw fail(reason);
    FileSink sink(fd, calls);
    try {
        writer(sink);
    } catch (...) {
        calls.close(fd);
        throw;
    }
    if (calls.ftruncate(fd, off_t(sink.written())) != 0) throw fail(errno);
    if (calls.fsync(fd) != 0) throw fail(errno);
    if (calls.close(fd) != 0) throw makeFileError(FileErrc::WriteFailed, {}, errno);
}

} // namespace

void FileSink::write(std::span<const std::uint8_t> bytes) {
    if (!writeAll(calls_, fd_, bytes)) throw makeFileError(FileErrc::WriteFailed, {}, errno);
    written_ += bytes.size();
}

bool FileSink::overwrites(int fd) const {
    struct stat a {
    }, b{};
    return ::fstat(fd_, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void FileSink::copyFrom(int from, std::uint64_t offset, std::uint64_t size) {
    while (size > 0 && kernelCopy_) {
        off_t at = static_cast<off_t>(offset);
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 30));
        const ssize_t n = calls_.copy_file_range(from, &at, fd_, nullptr, chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            kernelCopy_ = false; // this pair of files cannot be copied in the kernel: do it by hand
            break;
        }
        if (n <= 0) throw makeFileError(FileErrc::WriteFailed, {}, n == 0 ? EIO : errno);
        offset += std::uint64_t(n), size -= std::uint64_t(n), written_ += std::uint64_t(n);
    }
    if (size > 0) copyByReading(from, offset, size);
}

void FileSink::copyByReading(int from, std::uint64_t offset, std::uint64_t size) {
    // One small buffer, reused: the copy never holds more than this of the file.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, 1u << 20)));
    while (size > 0) {
        const std::size_t chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        const ssize_t n = ::pread(from, buffer.data(), chunk, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw makeFileError(FileErrc::WriteFailed, {}, n == 0 ? EIO : errno);
        write({buffer.data(), static_cast<std::size_t>(n)});
        offset += std::uint64_t(n), size -= std::uint64_t(n);
    }
}

void replaceFileWith(const std::string& path, std::uint64_t size,
                     const std::function<void(FileSink&)>& writer, const FileCalls& calls) {
    std::string target = path;
    if (const int refused = resolveLinks(target))
        throw makeFileError(FileErrc::CannotCreate, path, refused);
    if (nameOf(target).empty())
        throw makeFileError(FileErrc::CannotCreate, path, path.empty() ? ENOENT : EISDIR);
    OldFile old;
    checkOld(target, path, old);

    Temporary temp(calls);
    if (old.exists) {
        if (!adoptOld(temp, target, old, calls))
            return writeInPlace(target, path, size, writer, calls);
    } else if (const int reason = temp.create(target)) {
        throw makeFileError(FileErrc::CannotCreate, path, reason);
    }
    const auto fail = [](int reason) { return makeFileError(FileErrc::WriteFailed, {}, reason); };
    if (const int reason = reserve(temp.fd(), size, calls)) {
        // No room for a second copy: the old file's own place may still hold the new contents.
        temp.discard();
        if (old.exists && (reason == ENOSPC || reason == EDQUOT))
            return writeInPlace(target, path, size, writer, calls);
        throw fail(reason);
    }
    FileSink sink(temp.fd(), calls);
    writer(sink);
    // Only now, with everything written, may others read it as they may read the old file.
    const mode_t mode = old.exists ? old.st.st_mode & 07777 : newFileMode(folderOf(target));
    if (::fchmod(temp.fd(), mode) != 0) throw fail(errno);
    if (calls.fsync(temp.fd()) != 0) throw fail(errno);
    if (const int reason = temp.close()) throw fail(reason);
    if (const int reason = temp.renameOver(target)) throw fail(reason);
    syncFolder(folderOf(target));
}

void replaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                 const FileCalls& calls) {
    std::uint64_t size = 0;
    for (const auto& part : parts) size += part.size();
    replaceFileWith(
        path, size,
        [parts](FileSink& sink) {
            for (const auto& part : parts) sink.write(part);
        },
        calls);
}

void removeTemporaryFileNow() noexcept {
    if (gTemporaryKnown.load()) ::unlink(gTemporary);
}

} // namespace mirovant
