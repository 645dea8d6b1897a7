// The file the user chose, read where it lies. The worker keeps the browser's File object
// (self.pageFile) and the core's readers reach it through the same calls they make on a
// system's file: open gives one descriptor for it, fstat its size, pread copies a range of it
// straight into the core's memory. So a bitmap goes from the file into its pixel memory
// without the whole file ever sitting in the core's memory beside it.

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace {

// The one descriptor of the chosen file: above any the C library hands out (it hands out none
// here, there being no file system).
constexpr int kPageFile = 1000;
bool opened = false;

// The most one read copies. Each read is a round trip to the browser, which costs far more than
// the bytes: a picture's pixels come in one read, whose buffer the browser lets go at once.
constexpr std::size_t kPiece = std::size_t{64} << 20;

} // namespace

// The chosen file's size in bytes, or -1 when the worker holds none.
EM_JS(double, pageFileSize, (), { return self.pageFile ? self.pageFile.size : -1; });

// Copies up to size bytes of the chosen file at offset into the core's memory; the count, or -1
// when the browser cannot read the file. The worker does the reading (worker.js).
EM_JS(double, pageFileRead, (std::uint8_t * into, double size, double offset),
      { return self.pageFile.read(HEAPU8, into >>> 0, size, offset); });

extern "C" {

int open(const char*, int, ...) {
    if (pageFileSize() < 0 || opened) {
        errno = ENOENT;
        return -1;
    }
    opened = true;
    return kPageFile;
}

int fstat(int fd, struct stat* st) {
    if (fd != kPageFile || !opened) {
        errno = EBADF;
        return -1;
    }
    *st = {};
    st->st_mode = S_IFREG | 0444;
    st->st_size = static_cast<off_t>(pageFileSize());
    return 0;
}

ssize_t pread(int fd, void* into, std::size_t size, off_t offset) {
    if (fd != kPageFile || !opened) {
        errno = EBADF;
        return -1;
    }
    const double got = pageFileRead(static_cast<std::uint8_t*>(into),
                                    double(std::min(size, kPiece)), double(offset));
    if (got < 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(got);
}

int close(int fd) {
    if (fd != kPageFile || !opened) {
        errno = EBADF;
        return -1;
    }
    opened = false;
    return 0;
}
}
