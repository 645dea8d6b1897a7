#include "TextInput.h"

#include "FileError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace mirovant::cli {

namespace {

// Reads fd to its end or until limit + 1 bytes are in; false with errno set when a read fails.
// typed: fd is a terminal, where a read gives one line, and a piece that does not end a line
// was sent with Ctrl-D: that one Ctrl-D ends the text, wherever it was pressed.
bool readUpTo(int fd, std::uint64_t limit, TextInput& input, bool typed = false) {
    char chunk[1 << 16];
    while (input.bytes.size() <= limit) {
        const std::uint64_t wanted =
            std::min<std::uint64_t>(sizeof chunk, limit + 1 - input.bytes.size());
        const ssize_t got = ::read(fd, chunk, static_cast<std::size_t>(wanted));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        input.bytes.append(chunk, static_cast<std::size_t>(got));
        if (typed && chunk[got - 1] != '\n') return true;
    }
    input.cut = true;
    input.bytes.resize(static_cast<std::size_t>(limit));
    return true;
}

TextInput readFile(const std::string& path, std::uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw makeFileError(FileErrc::CannotOpen, path, errno, FileRole::Text);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw makeFileError(FileErrc::CannotOpen, path, EISDIR, FileRole::Text);
    TextInput input;
    if (!readUpTo(fd, limit, input))
        throw makeFileError(FileErrc::ReadPastEnd, path, errno, FileRole::Text);
    return input;
}

} // namespace

std::uint64_t inputLimit(std::int64_t capacity, bool raw) {
    const auto bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(capacity, 0));
    return raw ? bytes : 3 * bytes + 3;
}

TextInput readTextInput(const Options& options, std::FILE* in, std::uint64_t limit) {
    if (options.text) return {*options.text, false};
    if (options.textFile && *options.textFile != "-") return readFile(*options.textFile, limit);
    TextInput input;
    if (!readUpTo(fileno(in), limit, input, isatty(fileno(in)) == 1))
        throw std::system_error(errno, std::generic_category());
    return input;
}

} // namespace mirovant::cli
