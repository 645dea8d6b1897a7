#include "SafeFile.h"

#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirovant {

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

ssize_t FileCalls::copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset,
                                   std::size_t size, unsigned flags) const {
    return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
}

const FileCalls& systemFileCalls() {
    static const FileCalls calls;
    return calls;
}

namespace {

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

// Follows symbolic links (also a dangling one) to the path of the file to replace, so that the
// rename replaces that file and not the link. Gives up after 40 links, as the system does.
std::string resolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0) return path;
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    return path;
}

// Creates a new, empty temporary file beside target; -1 when it cannot be created.
int createTemporary(const std::string& target, std::string& tempPath) {
    std::random_device seed;
    std::mt19937 rng(seed());
    // A name near the system's limit still leaves room for the prefix and suffix.
    const std::string base = folderOf(target) + "/." + nameOf(target).substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = base + std::to_string(rng() % 1000000000u) + ".tmp";
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Gives the new file the old one's permission bits and, when the system lets us, its owner.
bool keepAttributes(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Only a privileged process may give a file away; the bits below still matter.
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool writeAll(const FileCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable; the new contents are already safe, so a failure is ignored.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

void FileSink::write(std::span<const std::uint8_t> bytes) {
    if (!writeAll(calls_, fd_, bytes)) throw makeFileError(FileErrc::WriteFailed);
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
        if (n <= 0) throw makeFileError(FileErrc::WriteFailed);
        offset += std::uint64_t(n), size -= std::uint64_t(n);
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
        if (n <= 0) throw makeFileError(FileErrc::WriteFailed);
        write({buffer.data(), static_cast<std::size_t>(n)});
        offset += std::uint64_t(n), size -= std::uint64_t(n);
    }
}

void replaceFileWith(const std::string& path, const std::function<void(FileSink&)>& writer,
                     const FileCalls& calls) {
    const std::string target = resolveLinks(path);
    if (nameOf(target).empty()) throw makeFileError(FileErrc::CannotCreate, path);
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) throw makeFileError(FileErrc::CannotCreate, path);
    // A file the user may not write stays protected, as it would be if written in place.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw makeFileError(FileErrc::CannotCreate, path);

    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0) throw makeFileError(FileErrc::CannotCreate, path);

    bool ok = !exists || keepAttributes(fd, old);
    try {
        if (ok) {
            FileSink sink(fd, calls);
            writer(sink);
            ok = calls.fsync(fd) == 0;
        }
    } catch (...) {
        calls.close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ok = (calls.close(fd) == 0) && ok;
    if (ok) ok = calls.rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        throw makeFileError(FileErrc::WriteFailed);
    }
    syncFolder(folderOf(target));
}

void replaceFile(const std::string& path, std::span<const std::span<const std::uint8_t>> parts,
                 const FileCalls& calls) {
    replaceFileWith(
        path,
        [parts](FileSink& sink) {
            for (const auto& part : parts) sink.write(part);
        },
        calls);
}

} // namespace mirovant
