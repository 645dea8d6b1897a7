#include "Commands.h"

#include "BmpFile.h"
#include "FileError.h"
#include "Message.h"
#include "TerminalProgress.h"
#include "Text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <span>
#include <string>
#include <variant>

#ifndef MIROVANT_VERSION
#define MIROVANT_VERSION "unknown"
#endif

namespace mirovant::cli {
namespace {

constexpr const char* kTooSmall = "Ta bitmapa jest za mała do zakodowania tej informacji!";
constexpr const char* kNoMessage = "Bazowa bitmapa nie posiada zakodowanej informacji!";

// Ends a command with a message on the error stream and an exit code.
struct Stop {
    int code;
    std::string message;
};

std::string readAll(std::FILE* stream) {
    std::string data;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        data.append(buffer, got);
    if (std::ferror(stream)) throw Stop{kRefused, "Cannot read the text from standard input"};
    return data;
}

std::string readTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw makeFileError(FileErrc::CannotOpen, path);
    std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) throw makeFileError(FileErrc::ReadPastEnd, path);
    return data;
}

std::string textInput(const Options& options, const Streams& streams) {
    if (options.text) return *options.text;
    if (options.textFile) return readTextFile(*options.textFile);
    return readAll(streams.in);
}

void write(std::FILE* stream, std::string_view data) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), stream);
    if (std::fflush(stream) != 0 || std::ferror(stream))
        throw Stop{kRefused,
                   std::string("Cannot write to standard output: ") + std::strerror(errno)};
}

std::string sizeOf(const Bitmap& bitmap) {
    return std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height());
}

int capacity(const Options& options, const Streams& streams) {
    const Bitmap bitmap = readBitmapFile(options.picture);
    write(streams.out,
          sizeOf(bitmap) + " " + std::to_string(maxChars(bitmap.width(), bitmap.height())) + "\n");
    return kDone;
}

int encode(const Options& options, const Streams& streams) {
    Bitmap bitmap = readBitmapFile(options.picture);
    auto prepared = textToHide(textInput(options, streams), options.raw);
    if (auto* refusal = std::get_if<TextRefusal>(&prepared)) throw Stop{kRefused, refusal->message};
    const std::string& text = std::get<std::string>(prepared);

    const std::int64_t capacity = maxChars(bitmap.width(), bitmap.height());
    const auto tooLong = [&] {
        return Stop{kRefused, std::string(kTooSmall) + "\nThe text takes " +
                                  std::to_string(text.size()) + " bytes; this " + sizeOf(bitmap) +
                                  " picture holds at most " + std::to_string(capacity) + "."};
    };
    if (capacity < 0 || text.size() > static_cast<std::uint64_t>(capacity)) throw tooLong();
    {
        TerminalProgress progress(streams.err, "Kodowanie");
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        const std::span<const std::uint8_t> textBytes(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (!embedMessage(textBytes, bitmap.pixels(), progress)) throw tooLong();
    }
    writeBitmapFile(options.output, bitmap);
    return kDone;
}

auto extractShowingProgress(Bitmap& bitmap, std::FILE* err) {
    TerminalProgress progress(err, "Dekodowanie");
    auto stored = extractMessage(bitmap.pixels(), progress);
    progress.setPosition(0);
    return stored;
}

int decode(const Options& options, const Streams& streams) {
    Bitmap bitmap = readBitmapFile(options.picture);
    const auto stored = extractShowingProgress(bitmap, streams.err);
    if (!stored) throw Stop{kNoText, kNoMessage};
    bitmap = Bitmap(); // the picture's memory is not needed while the text is written
    const std::string_view bytes(reinterpret_cast<const char*>(stored->data()), stored->size());
    write(streams.out, textToShow(bytes, options.raw));
    return kDone;
}

int dispatch(const Options& options, const Streams& streams) {
    switch (options.command) {
    case Command::Help:
        write(streams.out, helpText());
        return kDone;
    case Command::Version:
        write(streams.out, "mirovant-cli " MIROVANT_VERSION "\n");
        return kDone;
    case Command::Capacity:
        return capacity(options, streams);
    case Command::Encode:
        return encode(options, streams);
    case Command::Decode:
        return decode(options, streams);
    }
    return kUsage;
}

void report(const Streams& streams, const std::string& message) {
    std::fprintf(streams.err, "mirovant-cli: %s\n", message.c_str());
}

} // namespace

int runCommand(const Options& options, const Streams& streams) {
    try {
        return dispatch(options, streams);
    } catch (const Stop& stop) {
        report(streams, stop.message);
        return stop.code;
    } catch (const FileError& error) {
        report(streams, error.what());
        return kRefused;
    } catch (const std::bad_alloc&) {
        report(streams, makeFileError(FileErrc::OutOfMemory).what());
        return kRefused;
    }
}

} // namespace mirovant::cli
