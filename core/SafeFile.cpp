#include "SafeFile.h"

#include "FileError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#if __has_include(<linux/fs.h>) // not in WebAssembly, which has no files of its own
#include <linux/fs.h>
#endif
#include <pthread.h>
#include <pwd.h>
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
int FileCalls::linkat(int fromFolder, const char* from, int toFolder, const char* to,
                      int flags) const {
    return ::linkat(fromFolder, from, toFolder, to, flags);
}
int FileCalls::unlink(const char* path) const {
    return ::unlink(path);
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

// Every failure raised here is the output's: the file written, or the stream written to.
FileError outputError(FileErrc code, const std::string& path = {}, int reason = 0) {
    return makeFileError(code, path, reason, FileRole::Output);
}

// A copy's source failed (reason 0: it ended early). Whose file that is, its caller knows.
FileError sourceFailed(int reason) {
    return makeFileError(FileErrc::ReadPastEnd, {}, reason);
}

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
        return outputError(FileErrc::CannotCreate, path, reason);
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

// Makes a new name durable; the contents are already safe, so a failure is ignored.
void syncFolder(const std::string& folder) {
    const Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

// Gives back the space reserved past the size bytes written: cutting the file to its size does
// that on most filesystems (ext4, tmpfs), a hole punched past the end on others. 0, or the cut's
// errno.
int giveBack(int fd, std::uint64_t size, std::uint64_t reserved, const FileCalls& calls) {
    if (calls.ftruncate(fd, off_t(size)) != 0) return errno;
    const std::uint64_t from = (size + 4095) / 4096 * 4096;
    if (reserved > from)
        (void)calls.fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(from),
                              off_t(reserved - from));
    return 0;
}

std::string procPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string randomSuffix() {
    static thread_local std::mt19937 rng(std::random_device{}());
    return std::to_string(rng() % 1000000000u);
}

// A new, empty file in folder, readable by its owner alone and without a name, where the
// filesystem and /proc allow giving it one later; -1 otherwise.
int createUnnamed(const std::string& folder, int access, const FileCalls& calls) {
    const int fd = calls.open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::access(procPath(fd).c_str(), F_OK) == 0) return fd;
    calls.close(fd);
    return -1;
}

// Gives the unnamed file open as fd the name `to`: 0, or the errno (EEXIST when it is taken).
int giveName(int fd, const std::string& to, const FileCalls& calls) {
    const std::string from = procPath(fd);
    if (calls.linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// The temporary file of an atomic save, removed unless it went into place.
class Temporary {
public:
    Temporary(const FileCalls& calls) : calls_(calls) {}
    ~Temporary() { discard(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Creates a new, empty file readable by its owner alone beside target, without a name where
    // it can; errno when it cannot.
    int create(const std::string& target) {
        fd_ = createUnnamed(folderOf(target), O_WRONLY, calls_);
        if (fd_ >= 0) return 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = nameBeside(target);
            const SignalsHeld held(SignalsHeld::All);
            fd_ = calls_.open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                known_ = makeKnown(path_);
                return 0;
            }
            path_.clear();
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }
    int fd() const { return fd_; }

    // Puts the file, written and flushed, in place of target: under its name for a new file (a
    // file made there meanwhile is replaced), renamed over it otherwise. The file is closed;
    // 0, or the errno of the link, close or rename that failed.
    int putInPlace(const std::string& target, bool replacing) {
        const SignalsHeld held(SignalsHeld::All);
        if (path_.empty() && !replacing) {
            const int linked = giveName(fd_, target, calls_);
            if (linked == 0) {
                if (calls_.close(std::exchange(fd_, -1)) == 0) return 0;
                const int reason = errno;
                ::unlink(target.c_str());
                return reason;
            }
            if (linked != EEXIST) return linked;
        }
        // Named only now, with every signal held until the rename: a kill in the two system
        // calls between is all that can leave it behind.
        for (int attempt = 0; path_.empty(); ++attempt) {
            const std::string name = nameBeside(target);
            const int linked = giveName(fd_, name, calls_);
            if (linked == 0) path_ = name, known_ = makeKnown(path_);
            if (linked != 0 && (linked != EEXIST || attempt == 100)) return linked;
        }
        if (calls_.close(std::exchange(fd_, -1)) != 0) return errno;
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
    static std::string nameBeside(const std::string& target) {
        // A name near the system's limit still leaves room for the prefix and suffix.
        return folderOf(target) + "/." + nameOf(target).substr(0, 200) + "." + randomSuffix() +
               ".tmp";
    }

    const FileCalls& calls_;
    std::string path_; // empty while the file has no name
    int fd_ = -1;
    bool known_ = false;
};

// Prepares the temporary file of an atomic save of an existing file: its owner, group and
// extended attributes are the old file's, its bits still 0600. False where that cannot be done,
// and the file must be written in place.
bool adoptOld(Temporary& temp, const OldFile& old, const FileCalls& calls) {
    // Always asked: the system alone knows whether this process may give a file away.
    return calls.fchown(temp.fd(), old.st.st_uid, old.st.st_gid) == 0 &&
           copyAttributes(old.readable.get(), temp.fd(), calls) && ::fchmod(temp.fd(), 0600) == 0;
}

// ---- copies of the old contents ----------------------------------------------------------

constexpr const char* kCopySuffix = ".mirovant-old";

// The user's cache folder for copies, made (open to the user alone) when make is set; empty
// where there is none, or where it is not the user's own.
std::string cacheFolder(bool make) {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            const passwd* user = ::getpwuid(::geteuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home == nullptr || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    const std::string folder = base + "/mirovant";
    if (make) ::mkdir(base.c_str(), 0700), ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    return folder;
}

// The name of target's copy in the cache folder: its own name, and a hash (FNV-1a) of its whole
// path that tells files of one name in different folders apart.
std::string nameInCache(const std::string& target) {
    std::string whole = target;
    if (char* real = ::realpath(folderOf(target).c_str(), nullptr)) {
        whole = std::string(real) + "/" + nameOf(target);
        std::free(real);
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : whole) hash = (hash ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return nameOf(target).substr(0, 100) + "." + hex + kCopySuffix;
}

// A copy is a file of this user's own: a name another user planted in a shared folder is no
// copy of ours, and the user is never told to put it back.
bool isOwnCopy(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

std::optional<std::string> findCopy(const std::string& target) {
    const std::string beside = copyNameBeside(target);
    if (isOwnCopy(beside)) return beside;
    const std::string folder = cacheFolder(false);
    if (folder.empty()) return std::nullopt;
    const std::string cached = folder + "/" + nameInCache(target);
    if (isOwnCopy(cached)) return cached;
    return std::nullopt;
}

// A write in place that keeps a copy of the old contents until the new ones are whole.
class InPlace {
public:
    InPlace(const std::string& target, const OldFile& old, const FileCalls& calls)
        : target_(target), old_(old), calls_(calls) {}
    ~InPlace() {
        if (fd_ >= 0) calls_.close(fd_);
    }
    InPlace(const InPlace&) = delete;
    InPlace& operator=(const InPlace&) = delete;

    // Opens the target, reserves size bytes for it and makes the copy: 0, or the errno of the
    // step that failed (opening: opened() is false), with the file as it was.
    int prepare(std::uint64_t size) {
        fd_ = calls_.open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0);
        if (fd_ < 0) return errno;
        reserved_ = size;
        if (const int reason = reserve(fd_, size, calls_)) {
            (void)calls_.ftruncate(fd_, old_.st.st_size); // what a failed reservation took
            // With no copy to put back, a full disk is refused before a byte changes; with one,
            // size is only the most the contents may take, and a write that finds the disk full
            // is undone.
            if ((reason != ENOSPC && reason != EDQUOT) || old_.readable.get() < 0) return reason;
            reserved_ = 0;
        }
        if (const int reason = makeCopy()) {
            (void)calls_.ftruncate(fd_, old_.st.st_size);
            return reason;
        }
        return 0;
    }
    bool opened() const { return fd_ >= 0; }

    // Writes the new contents; a failure puts the old ones back and is passed on.
    void write(const std::function<void(FileSink&)>& writer) {
        const auto fail = [](int reason) { return outputError(FileErrc::WriteFailed, {}, reason); };
        try {
            FileSink sink(fd_, calls_);
            writer(sink);
            if (const int reason = giveBack(fd_, sink.written(), reserved_, calls_))
                throw fail(reason);
            if (calls_.fsync(fd_) != 0) throw fail(errno);
        } catch (...) {
            putOldBack();
            throw;
        }
        if (calls_.close(std::exchange(fd_, -1)) != 0) {
            const int reason = errno;
            fd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ >= 0) putOldBack();
            throw fail(reason);
        }
        removeCopy();
    }

private:
    // Makes a complete, flushed copy of the old contents beside the file, or in the cache
    // folder where its folder takes none (or holds another user's file by that name): 0 or the
    // errno of the last place tried. A file that cannot be read is not copied.
    int makeCopy() {
        if (old_.readable.get() < 0) return 0;
        const int beside = copyTo(copyNameBeside(target_));
        if (beside == 0) return 0;
        const std::string cache = cacheFolder(true);
        return cache.empty() ? beside : copyTo(cache + "/" + nameInCache(target_));
    }

    // The copy under name, which it gets only once complete and flushed.
    int copyTo(const std::string& name) {
        const std::string folder = folderOf(name);
        std::string temporary;
        int fd = createUnnamed(folder, O_RDWR, calls_);
        if (fd < 0) {
            temporary = name + "." + randomSuffix() + ".tmp";
            fd = calls_.open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) return errno;
        }
        copy_.reset(fd);
        int reason = fillCopy();
        if (reason == 0 && temporary.empty()) reason = giveName(fd, name, calls_);
        if (reason == 0 && !temporary.empty() &&
            calls_.linkat(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), 0) != 0)
            reason = errno;
        if (!temporary.empty()) calls_.unlink(temporary.c_str());
        if (reason != 0) return copy_.reset(-1), reason;
        copyName_ = name;
        syncFolder(folder);
        return 0;
    }

    // The old contents into the copy, shared with them where the filesystem can (a reflink).
    int fillCopy() {
        struct stat st {};
        if (::fstat(old_.readable.get(), &st) != 0) return errno;
        copySize_ = std::uint64_t(st.st_size);
#ifdef FICLONE
        if (::ioctl(copy_.get(), FICLONE, old_.readable.get()) == 0)
            return calls_.fsync(copy_.get()) == 0 ? 0 : errno;
#endif
        try {
            FileSink sink(copy_.get(), calls_);
            sink.copyFrom(old_.readable.get(), 0, copySize_);
        } catch (const FileError& e) {
            return e.reason() != 0 ? e.reason() : EIO;
        }
        return calls_.fsync(copy_.get()) == 0 ? 0 : errno;
    }

    // The old contents back from the copy, flushed, and the copy removed; where that fails the
    // copy stays for the user (leftoverCopyOf finds it).
    void putOldBack() {
        if (copyName_.empty() || fd_ < 0) return;
        try {
            if (::lseek(fd_, 0, SEEK_SET) != 0) return;
            FileSink sink(fd_, calls_);
            sink.copyFrom(copy_.get(), 0, copySize_);
        } catch (const FileError&) {
            return;
        }
        if (calls_.ftruncate(fd_, off_t(copySize_)) != 0 || calls_.fsync(fd_) != 0) return;
        removeCopy();
    }

    void removeCopy() {
        if (!copyName_.empty()) calls_.unlink(copyName_.c_str());
        copyName_.clear();
        copy_.reset(-1);
    }

    const std::string& target_;
    const OldFile& old_;
    const FileCalls& calls_;
    int fd_ = -1;
    std::uint64_t reserved_ = 0;
    Fd copy_;
    std::string copyName_; // empty while there is no complete copy
    std::uint64_t copySize_ = 0;
};

// Writes the file in place (the signals that end a process held off meanwhile). Throws
// CannotCreate when it cannot be opened, WriteFailed when a step fails.
void saveInPlace(const std::string& target, const std::string& path, const OldFile& old,
                 std::uint64_t size, const std::function<void(FileSink&)>& writer,
                 const FileCalls& calls) {
    const SignalsHeld held(SignalsHeld::Ending);
    InPlace place(target, old, calls);
    if (const int reason = place.prepare(size)) {
        if (!place.opened()) throw outputError(FileErrc::CannotCreate, path, reason);
        throw outputError(FileErrc::WriteFailed, {}, reason);
    }
    place.write(writer);
}

} // namespace

void FileSink::write(std::span<const std::uint8_t> bytes) {
    if (!writeAll(calls_, fd_, bytes)) throw outputError(FileErrc::WriteFailed, {}, errno);
    position_ += bytes.size();
    written_ = std::max(written_, position_);
}

void FileSink::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Offsets count from where the contents start: 0 in a file made for them, the descriptor's
    // place for one given open (standard output sent to a file).
    if (start_ < 0) {
        const off_t here = ::lseek(fd_, 0, SEEK_CUR);
        if (here < 0) throw outputError(FileErrc::WriteFailed, {}, errno);
        start_ = std::int64_t(here) - std::int64_t(position_);
    }
    if (::lseek(fd_, off_t(start_ + std::int64_t(offset)), SEEK_SET) < 0)
        throw outputError(FileErrc::WriteFailed, {}, errno);
    position_ = offset;
    write(bytes);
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
        if (n == 0) throw sourceFailed(0);
        if (n < 0) throw outputError(FileErrc::WriteFailed, {}, errno);
        offset += std::uint64_t(n), size -= std::uint64_t(n), position_ += std::uint64_t(n);
        written_ = std::max(written_, position_);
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
        if (n <= 0) throw sourceFailed(n == 0 ? 0 : errno);
        write({buffer.data(), static_cast<std::size_t>(n)});
        offset += std::uint64_t(n), size -= std::uint64_t(n);
    }
}

void replaceFileWith(const std::string& path, std::uint64_t size,
                     const std::function<void(FileSink&)>& writer, const FileCalls& calls) {
    std::string target = path;
    if (const int refused = resolveLinks(target))
        throw outputError(FileErrc::CannotCreate, path, refused);
    if (nameOf(target).empty())
        throw outputError(FileErrc::CannotCreate, path, path.empty() ? ENOENT : EISDIR);
    OldFile old;
    checkOld(target, path, old);
    if (const auto copy = findCopy(target)) throw UnfinishedSave(path, *copy);
    // Only a file this process may read can keep its attributes through a rename, and a rename
    // would part the names of a file with several.
    if (old.exists && (old.st.st_nlink > 1 || old.readable.get() < 0))
        return saveInPlace(target, path, old, size, writer, calls);

    Temporary temp(calls);
    if (const int reason = temp.create(target)) {
        if (!old.exists) throw outputError(FileErrc::CannotCreate, path, reason);
        return saveInPlace(target, path, old, size, writer, calls);
    }
    if (old.exists && !adoptOld(temp, old, calls)) {
        temp.discard();
        return saveInPlace(target, path, old, size, writer, calls);
    }
    const auto fail = [](int reason) { return outputError(FileErrc::WriteFailed, {}, reason); };
    std::uint64_t reserved = size;
    if (const int reason = reserve(temp.fd(), size, calls)) {
        if (reason != ENOSPC && reason != EDQUOT) throw fail(reason);
        (void)calls.ftruncate(temp.fd(), 0); // what the failed reservation took
        // Written unreserved: size is the most the contents may take, not what they need, and a
        // disk that is really too full fails a write, with the old file as it was.
        reserved = 0;
    }
    FileSink sink(temp.fd(), calls);
    writer(sink);
    if (const int reason = giveBack(temp.fd(), sink.written(), reserved, calls)) throw fail(reason);
    // Only now, with everything written, may others read it as they may read the old file.
    const mode_t mode = old.exists ? old.st.st_mode & 07777 : newFileMode(folderOf(target));
    if (::fchmod(temp.fd(), mode) != 0) throw fail(errno);
    if (calls.fsync(temp.fd()) != 0) throw fail(errno);
    if (const int reason = temp.putInPlace(target, old.exists)) throw fail(reason);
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

UnfinishedSave::UnfinishedSave(const std::string& path, std::string copy)
    : FileError(FileErrc::CannotCreate, makeFileError(FileErrc::CannotCreate, path).what(), EEXIST,
                BmpCheck::None, FileRole::Output),
      copy_(std::move(copy)) {}

std::string copyNameBeside(const std::string& path) {
    return folderOf(path) + "/." + nameOf(path).substr(0, 200) + kCopySuffix;
}

std::optional<std::string> leftoverCopyOf(const std::string& path) {
    std::string target = path;
    if (resolveLinks(target) != 0 || nameOf(target).empty()) return std::nullopt;
    return findCopy(target);
}

void removeTemporaryFileNow() noexcept {
    if (gTemporaryKnown.load()) ::unlink(gTemporary);
}

} // namespace mirovant
