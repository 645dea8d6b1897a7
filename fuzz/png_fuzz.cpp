// Reads arbitrary bytes as a PNG picture and its hidden text three ways: the rows that hold the
// text from memory and from a file, and the whole decoded picture. They must agree (a file may
// pass where memory, which checks every chunk, refuses); a small picture must then take a text
// and give it back.
#include "AnyPicture.h"
#include "Message.h"
#include "PictureSource.h"
#include "PngFile.h"

#include <cstdlib>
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

// The text from the rows that hold it, or the refusal's code as a marker.
std::optional<Bytes> topRowsText(PngReader& png, bool& refused) {
    try {
        NullProgress progress;
        PngSource source(png);
        return readHiddenText(source, progress);
    } catch (const FileError&) {
        refused = true;
        return std::nullopt;
    } catch (const std::bad_alloc&) { // memory the system refuses
        refused = true;
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<PngReader> fromMemory;
    try {
        fromMemory.emplace(std::span(data, size));
    } catch (const FileError&) {
        return 0;
    } catch (const std::bad_alloc&) { // memory the system refuses
        return 0;
    }
    bool refusedInMemory = false;
    const auto fast = topRowsText(*fromMemory, refusedInMemory);

    static const int input = memoryFile("fuzz.png");
    if (::ftruncate(input, 0) != 0 || ::pwrite(input, data, size, 0) != ssize_t(size)) std::abort();
    bool refusedFromFile = false;
    PngReader fromFile(pathOf(input));
    const auto streamed = topRowsText(fromFile, refusedFromFile);
    // From memory every chunk's checksum is checked; from a file only those of the chunks read.
    if (refusedFromFile && !refusedInMemory) std::abort();
    if (!refusedInMemory && fast.has_value() != streamed.has_value()) std::abort();
    if (fast && streamed && *fast != *streamed) std::abort();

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
    if (refusedInMemory || full.has_value() != fast.has_value()) std::abort();
    if (full && *full != *fast) std::abort();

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
