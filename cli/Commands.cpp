#include "Commands.h"

#include "Armour.h"
#include "BmpFile.h"
#include "BmpProbe.h"
#include "BmpTop.h"
#include "Encrypted.h"
#include "FileError.h"
#include "Message.h"
#include "Messages.h"
#include "Passphrase.h"
#include "PictureFile.h"
#include "TerminalProgress.h"
#include "Text.h"
#include "TextInput.h"

#include <cerrno>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <unistd.h>
#include <variant>

#ifndef MIROVANT_VERSION
#define MIROVANT_VERSION "unknown"
#endif

namespace mirovant::cli {
namespace {

// Ends a command with a message on the error stream and an exit code.
struct Stop {
    int code;
    std::string message;
};

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

// Runs work on one file: a FileError or a lack of memory becomes a Stop that names the file
// (named: the caller already wrote its name).
template <class Work> auto onFile(const std::string& file, Work&& work, bool named = false) {
    try {
        return work();
    } catch (const FileError& error) {
        throw Stop{kRefused, fileFailure(error, file, named)};
    } catch (const std::bad_alloc&) {
        throw Stop{kRefused, fileFailure(makeFileError(FileErrc::OutOfMemory), file, named)};
    }
}

void write(std::FILE* stream, std::string_view data) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), stream);
    if (std::fflush(stream) != 0 || std::ferror(stream))
        throw Stop{kRefused, standardStreamFailure(true, errno)};
}

// The line capacity prints for one picture: from its headers alone.
std::string capacityLine(const std::string& path, bool encrypted, bool named) {
    const BmpLayout layout = onFile(
        path, [&] { return openPicture(path).layout(); }, named);
    const std::int64_t capacity = maxChars(layout.width, layout.height);
    return std::to_string(layout.width) + "x" + std::to_string(layout.height) + " " +
           std::to_string(encrypted ? sealedCapacity(capacity) : capacity);
}

// The file written for a width x height picture must fit the 32-bit size fields of the format:
// said before anything is decoded or read.
void checkOutputSize(const std::string& output, const BmpLayout& layout) {
    if (canWriteBitmapFile(layout.width, layout.height)) return;
    const std::uint64_t fileBytes = kBitmapFileHeaderBytes + decodedBytes(layout);
    throw Stop{kRefused, outputTooLarge(output, layout.width, layout.height, fileBytes)};
}

int encode(const Options& options, const Streams& streams) {
    const BmpLayout head =
        onFile(options.picture, [&] { return openPicture(options.picture).layout(); });
    checkOutputSize(options.output, head);
    const std::int64_t capacity = maxChars(head.width, head.height);
    // Sealed, the text takes more room than its bytes: limits and messages say how much.
    const bool seal = options.passphrase();
    const std::int64_t room = seal ? sealedCapacity(capacity) : capacity;
    const auto tooLong = [&](std::uint64_t bytes, bool atLeast) {
        return Stop{kRefused, seal
                                  ? sealedTooLong(bytes, atLeast, head.width, head.height, capacity)
                                  : textTooLong(bytes, atLeast, head.width, head.height, capacity)};
    };

    TextInput input;
    try {
        input = onFile(options.textFile.value_or(""), [&] {
            return readTextInput(options, streams.in, inputLimit(room, options.raw));
        });
    } catch (const std::system_error& error) {
        throw Stop{kRefused, standardStreamFailure(false, error.code().value())};
    }
    if (input.cut) throw tooLong(static_cast<std::uint64_t>(std::max<std::int64_t>(room, 0)), true);
    auto prepared =
        seal ? textToSeal(input.bytes, options.raw) : textToHide(input.bytes, options.raw);
    if (seal) wipe(input.bytes);
    if (auto* refusal = std::get_if<TextRefusal>(&prepared)) throw Stop{kRefused, refusal->message};
    std::string& text = std::get<std::string>(prepared);
    if (room < 0 || text.size() > static_cast<std::uint64_t>(room))
        throw tooLong(text.size(), false);
    if (seal) text = sealText(text, options);

    PictureFile picture = onFile(options.picture, [&] { return PictureFile(options.picture); });
    {
        TerminalProgress progress(streams.err, "Kodowanie");
        const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
        const std::span<const std::uint8_t> textBytes(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        HideResult result;
        try {
            result = hideInBitmapFile(picture, options.output, textBytes, progress);
        } catch (const FileError& error) {
            const bool output =
                error.code() == FileErrc::CannotCreate || error.code() == FileErrc::WriteFailed;
            throw Stop{kRefused, fileFailure(error, output ? options.output : options.picture)};
        }
        // The file changed since its headers were read.
        if (result == HideResult::TooLong)
            throw Stop{kRefused, textTooLong(text.size(), false, picture.width(), picture.height(),
                                             maxChars(picture.width(), picture.height()))};
    }
    return kDone;
}

void report(const Streams& streams, const std::string& message) {
    const std::string line = "mirovant-cli: " + message + "\n";
    std::fputs(isTerminal(streams.err) ? escapeControls(line).c_str() : line.c_str(), streams.err);
}

// The text shown for one picture: raw, or converted and, for a terminal, made safe for it. A
// sealed text is opened with the passphrase, or else shown as stored with a note that it is
// sealed.
std::string decodedText(const std::string& path, const Options& options, const Streams& streams,
                        bool named, TextOpener& opener) {
    const auto stored = onFile(
        path,
        [&] {
            const OpenBitmap file = openPicture(path);
            TerminalProgress progress(streams.err, "Dekodowanie");
            auto text = readHiddenTextAt(file, progress);
            progress.setPosition(0);
            return text;
        },
        named);
    if (!stored) throw Stop{kNoText, kNoMessage};
    const std::string_view bytes(reinterpret_cast<const char*>(stored->data()), stored->size());
    if (options.passphrase()) return textToShow(opener.open(bytes).view(), options.raw);
    if (isArmoured(bytes)) report(streams, (named ? path + ": " : "") + sealedNote());
    return textToShow(bytes, options.raw);
}

// Runs one piece of work and turns what it throws into a message and an exit code; the message
// starts with prefix. Nothing thrown leaves it.
template <class Work> int guarded(const Streams& streams, const std::string& prefix, Work&& work) {
    try {
        return work();
    } catch (const Stop& stop) {
        report(streams, prefix + stop.message);
        return stop.code;
    } catch (const FileError& error) {
        report(streams, prefix + error.what());
        return kRefused;
    } catch (const std::bad_alloc&) {
        report(streams, prefix + makeFileError(FileErrc::OutOfMemory).what());
        return kRefused;
    } catch (const ArmourError& error) {
        report(streams, prefix + error.what());
        return kRefused;
    } catch (const PassphraseError& error) {
        report(streams, prefix + error.what());
        return kRefused;
    } catch (const std::exception& error) {
        report(streams, prefix + unexpectedFailure(error.what()));
        return kRefused;
    } catch (...) {
        report(streams, prefix + unexpectedFailure("unknown"));
        return kRefused;
    }
}

// A failure to read a file outweighs a picture without a text, which outweighs success.
int worse(int a, int b) {
    const auto rank = [](int code) { return code == kRefused ? 2 : code == kNoText ? 1 : 0; };
    return rank(b) > rank(a) ? b : a;
}

// The line for one picture, without its name.
std::string lineFor(const std::string& path, const Options& options, const Streams& streams,
                    bool named, TextOpener& opener) {
    if (options.command == Command::Capacity) return capacityLine(path, options.encrypted, named);
    return decodedText(path, options, streams, named, opener);
}

// capacity and decode: one picture as it stands, several with one named line each. Names on a
// terminal are made safe for it, and texts too unless --raw asks for the bytes.
int forEachPicture(const Options& options, const Streams& streams) {
    const bool onTerminal = isTerminal(streams.out);
    const bool terminal = !options.raw && onTerminal;
    TextOpener opener(options); // asks for the passphrase once, for the first sealed text
    if (options.pictures.size() <= 1)
        return guarded(streams, "", [&] {
            std::string line = lineFor(options.picture, options, streams, false, opener);
            if (options.command == Command::Capacity) line += "\n";
            write(streams.out, terminal ? escapeControls(line) : line);
            return int{kDone};
        });
    int code = kDone;
    for (const std::string& path : options.pictures) {
        const std::string name = oneLine(path, onTerminal) + ": ";
        code = worse(code, guarded(streams, name, [&] {
                         const std::string line = lineFor(path, options, streams, true, opener);
                         write(streams.out, name + oneLine(line, terminal) + "\n");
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
    case Command::Decode:
        return forEachPicture(options, streams);
    case Command::Encode:
        return encode(options, streams);
    }
    return kUsage;
}

} // namespace

int runCommand(const Options& options, const Streams& streams) {
    return guarded(streams, "", [&] { return dispatch(options, streams); });
}

} // namespace mirovant::cli
