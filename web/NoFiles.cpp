// The page has no file system: pictures and texts come and go as bytes in memory. These are
// the Linux calls of the core's safe save that WebAssembly's C library lacks; the page never
// reaches them, and should it, they fail as on a system without them.

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

extern "C" {

ssize_t copy_file_range(int, off_t*, int, off_t*, std::size_t, unsigned) {
    errno = ENOSYS;
    return -1;
}

int fallocate(int, int, off_t, off_t) {
    errno = ENOSYS;
    return -1;
}

int fsetxattr(int, const char*, const void*, std::size_t, int) {
    errno = ENOTSUP;
    return -1;
}
}
