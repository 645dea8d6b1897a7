#include "Commands.h"

#include "Armour.h"
#include "Encrypted.h"
#include "FileError.h"
#include "Message.h"
#include "Passphrase.h"
#include "PictureFile.h"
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
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) data.append(buffer, got);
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

std::string sizeOf(const PictureFile& picture) {
    return std::to_string(picture.width()) + "x" + std::to_string(picture.height());
}

// The line capacity prints for one picture.
std::string capacityLine(const std::string& path, bool encrypted) {
    const PictureFile picture(path);
    const std::int64_t capacity = maxChars(picture.width(), picture.height());
    return sizeOf(picture) + " " + std::to_string(encrypted ? sealedCapacity(capacity) : capacity);
}

int encode(const Options& options, const Streams& streams) {
    PictureFile picture(options.picture);
    const bool seal = options.passphrase();
    auto prepared = seal ? textToSeal(textInput(options, streams), options.raw)
                         : textToHide(textInput(options, streams), options.raw);
    if (auto* refusal = std::get_if<TextRefusal>(&prepared)) throw Stop{kRefused, refusal->message};
    std::string& text = std::get<std::string>(prepared);

    const std::int64_t capacity = maxChars(picture.width(), picture.height());
    const std::uint64_t plainSize = text.size();
    const auto tooLong = [&] {
        return Stop{kRefused,
                    std::string(kTooSmall) + "\n" +
                        (seal ? sealedSizes(plainSize, sizeOf(picture), capacity)
                              : "The text takes " + std::to_string(plainSize) + " bytes; this " +
                                    sizeOf(picture) + " picture holds at most " +
                                    std::to_string(capacity) + ".")};
    };
    const std::uint64_t storedSize = seal ? armouredSize(plainSize) : plainSize;
    if (capacity < 0 || storedSize > static_cast<std::uint64_t>(capacity)) throw tooLong();
    if (seal) text = sealText(text, options);
    {
        TerminalProgress progress(streams.err, "Kodowanie");
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        const std::span<const std::uint8_t> textBytes(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (hideInBitmapFile(picture, options.output, textBytes, progress) == HideResult::TooLong)
            throw tooLong();
    }
    return kDone;
}

auto extractShowingProgress(const std::string& path, std::FILE* err) {
    PictureFile picture(path);
    TerminalProgress progress(err, "Dekodowanie");
    auto stored = readHiddenText(picture, progress);
    progress.setPosition(0);
    return stored;
}

// The text shown for one picture, as decode writes it alone; a sealed text opened with the
// passphrase, or shown as it is stored with a note that it is sealed.
std::string decodedText(const std::string& path, const Options& options, std::FILE* err,
                        TextOpener& opener) {
    const auto stored = extractShowingProgress(path, err);
    if (!stored) throw Stop{kNoText, kNoMessage};
    const std::string_view bytes(reinterpret_cast<const char*>(stored->data()), stored->size());
    if (options.passphrase()) return textToShow(opener.open(bytes).view(), options.raw);
    if (isArmoured(bytes))
        std::fprintf(err, "mirovant-cli: %s%s\n",
                     options.pictures.size() > 1 ? (path + ": ").c_str() : "",
                     sealedNote().c_str());
    return textToShow(bytes, options.raw);
}

// A text on one line: backslash, LF and CR written as \\, \n and \r.
std::string oneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    return line;
}

void report(const Streams& streams, const std::string& message) {
    std::fprintf(streams.err, "mirovant-cli: %s\n", message.c_str());
}

// Runs one piece of work and turns what it throws into a message and an exit code; the message
// starts with prefix.
template <class Work> int guarded(const Streams& streams, const std::string& prefix, Work&& work) {
    try {
        return work();
    } catch (const Stop& stop) {
        report(streams, prefix + stop.message);
        return stop.code;
    } catch (const FileError& error) {
        report(streams, prefix + error.what());
        return kRefused;
    } catch (const ArmourError& error) {
        report(streams, prefix + error.what());
        return kRefused;
    } catch (const PassphraseError& error) {
        report(streams, prefix + error.what());
        return kRefused;
    } catch (const std::bad_alloc&) {
        report(streams, prefix + makeFileError(FileErrc::OutOfMemory).what());
        return kRefused;
    }
}

// A failure to read a file outweighs a picture without a text, which outweighs success.
int worse(int a, int b) {
    const auto rank = [](int code) { return code == kRefused ? 2 : code == kNoText ? 1 : 0; };
    return rank(b) > rank(a) ? b : a;
}

// capacity and decode: one picture as it stands, several with one named line each.
template <class LineFor>
int forEachPicture(const Options& options, const Streams& streams, LineFor&& lineFor) {
    if (options.pictures.size() <= 1)
        return guarded(streams, "", [&] {
            std::string line = lineFor(options.picture, options, streams.err);
            if (options.command == Command::Capacity) line += "\n";
            write(streams.out, line);
            return int{kDone};
        });
    int code = kDone;
    for (const std::string& path : options.pictures) {
        code = worse(code, guarded(streams, path + ": ", [&] {
                         std::string line = lineFor(path, options, streams.err);
                         if (options.command == Command::Decode) line = oneLine(line);
                         write(streams.out, path + ": " + line + "\n");
                         return int{kDone};
                     }));
    }
    return code;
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
        return forEachPicture(options, streams,
                              [](const std::string& path, const Options& o, std::FILE*) {
                                  return capacityLine(path, o.encrypted);
                              });
    case Command::Encode:
        return encode(options, streams);
    case Command::Decode: {
        TextOpener opener(options);
        return forEachPicture(options, streams,
                              [&](const std::string& path, const Options& o, std::FILE* err) {
                                  return decodedText(path, o, err, opener);
                              });
    }
    }
    return kUsage;
}

} // namespace

int runCommand(const Options& options, const Streams& streams) {
    return guarded(streams, "", [&] { return dispatch(options, streams); });
}

} // namespace mirovant::cli
