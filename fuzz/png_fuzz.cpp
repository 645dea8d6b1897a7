// Reads arbitrary bytes as a PNG picture and its hidden text four ways: the rows that hold the
// text from memory, from a file by name and from a pipe, and the whole decoded picture. The
// first three must agree exactly, a refusal included (the tool reads standard input as the same
// bytes by name); the whole picture, when it decodes, must hold the same text. A small picture
// must then take a text and give it back.
#include "AnyPicture.h"
#include "Message.h"
#include "PictureSource.h"
#include "PngFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace mirovant;

namespace {

int memoryFile(const char* name) {
    const int fd = ::memfd_create(name, 0);
    if (fd < 0) std::abort();
    return fd;
}

std::string pathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The text from the rows that hold it, or the refusal.
struct TopRead {
    bool refused = false;
    std::optional<Bytes> text;
    bool operator==(const TopRead&) const = default;
};

template <class Open> TopRead topRowsText(Open open) {
    try {
        const std::unique_ptr<PngReader> png = open();
        NullProgress progress;
        PngSource source(*png);
        return {false, readHiddenText(source, progress)};
    } catch (const FileError&) {
        return {true, std::nullopt};
    } catch (const std::bad_alloc&) { // memory the system refuses
        return {true, std::nullopt};
    }
}

// The bytes through a pipe, written whole before they are read; false when they do not fit.
bool throughPipe(const std::uint8_t* data, std::size_t size, TopRead& read) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
    if (size > 65536) ::fcntl(ends[1], F_SETPIPE_SZ, int(size));
    const bool fits = ::fcntl(ends[1], F_GETPIPE_SZ) >= int(size) &&
                      ::write(ends[1], data, size) == ssize_t(size);
    ::close(ends[1]);
    if (fits)
        read = topRowsText(
            [&] { return std::make_unique<PngReader>(ends[0], std::span<const std::uint8_t>()); });
    ::close(ends[0]);
    return fits;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TopRead fast =
        topRowsText([&] { return std::make_unique<PngReader>(std::span(data, size)); });

    static const int input = memoryFile("fuzz.png");
    if (::ftruncate(input, 0) != 0 || ::pwrite(input, data, size, 0) != ssize_t(size)) std::abort();
    const TopRead named = topRowsText([&] { return std::make_unique<PngReader>(pathOf(input)); });
    if (named != fast) std::abort();
    TopRead piped;
    if (throughPipe(data, size, piped) && piped != fast) std::abort();

    Bitmap whole;
    try {
        PngReader again(std::span(data, size));
        whole = readWholePng(again);
    } catch (const FileError&) {
        return 0; // damage below the rows a text needs is found only by reading them
    } catch (const std::bad_alloc&) { // memory the system refuses
        return 0; // damage below the rows a text needs is found only by reading them
    }
    NullProgress progress;
    const auto full = extractMessage(whole.pixels(), progress);
    if (fast.refused || full != fast.text) std::abort();

    if (std::int64_t(whole.width()) * whole.height() > 1 << 16 ||
        maxChars(whole.width(), whole.height()) < 4)
        return 0;
    static const int output = memoryFile("out.png");
    if (::ftruncate(output, 0) != 0 || ::lseek(output, 0, SEEK_SET) != 0) std::abort();
    PngReader source(std::span(data, size));
    const std::uint8_t text[] = {'f', 'u', 'z', 0};
    FileSink sink(output, systemFileCalls());
    if (!hideInPng(source, text, sink, progress)) std::abort();
    PngReader written(pathOf(output));
    PngSource writtenSource(written);
    const auto back = readHiddenText(writtenSource, progress);
    if (!back || *back != std::vector<std::uint8_t>(std::begin(text), std::end(text))) std::abort();
    return 0;
}
