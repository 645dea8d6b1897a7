#include "Commands.h"

#include "AnyPicture.h"
#include "Armour.h"
#include "Bitmap.h"
#include "BmpFile.h"
#include "Encrypted.h"
#include "FileError.h"
#include "Help.h"
#include "Language.h"
#include "Message.h"
#include "Messages.h"
#include "OutputCheck.h"
#include "Passphrase.h"
#include "Pictures.h"
#include "SafeFile.h"
#include "TerminalProgress.h"
#include "Text.h"
#include "TextInput.h"

#include <cerrno>
#include <new>
#include <span>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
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

// A failed file, named as its role says: the picture at path (named: the line starts with its
// name already), the output, the text file or the passphrase file. An error that does not know
// its file is given without a name.
std::string failureOf(const FileError& error, const Options& options, const std::string& path,
                      bool named) {
    switch (error.role()) {
    case FileRole::Picture:
        return fileFailure(error, shownName(path, false), named);
    case FileRole::Output:
        return fileFailure(error, shownName(options.output, true));
    case FileRole::Text:
        return fileFailure(error, shownName(options.textFile.value_or("-"), false));
    case FileRole::Passphrase:
        return fileFailure(error, shownName(options.passphraseFile.value_or("-"), false));
    case FileRole::Unknown:
        break;
    }
    return fileFailure(error, {}, true);
}

// Out of memory while working on the file of that role.
FileError outOfMemory(FileRole role) {
    return makeFileError(FileErrc::OutOfMemory, {}, 0, role);
}

// Runs work on the files of a command: a FileError becomes a Stop that names the file that
// failed, a lack of memory one that names the file of role `busy`, which work was on.
template <class Work>
auto onFile(const Options& options, const std::string& path, FileRole busy, Work&& work,
            bool named = false) {
    try {
        return work();
    } catch (const FileError& error) {
        throw Stop{kRefused, failureOf(error, options, path, named)};
    } catch (const std::bad_alloc&) {
        throw Stop{kRefused, failureOf(outOfMemory(busy), options, path, named)};
    }
}

void write(std::FILE* stream, std::string_view data) {
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), stream);
    if (std::fflush(stream) != 0 || std::ferror(stream))
        throw Stop{kRefused, standardStreamFailure(true, errno)};
}

void report(const Streams& streams, const std::string& message);

// A picture named on the command line, opened (a file: its headers only; "-": standard input,
// read as far as its format needs, its pixels only counted without pixels). A copy of its old
// contents left by a save cut short is pointed out.
AnyPicture open(const std::string& path, const Options& options, const Streams& streams,
                bool named = false, bool pixels = true) {
    if (!isStandardStream(path))
        // Said even with -q: it is about the user's data, not the run.
        if (const auto copy = leftoverCopyOf(path))
            report(streams, noteLine(leftoverCopyNote(path, *copy)));
    return onFile(
        options, path, FileRole::Picture,
        [&] { return openNamedPicture(path, streams.in, pixels); }, named);
}

// A note about one picture, named in it so that a run over many says which; none with -q.
void note(const Streams& streams, const Options& options, const std::string& picture,
          const std::string& message);

// What a failed save left of the output file at path: as it was (a write in place is undone),
// or its old contents in a copy where they could not be put back. Nothing is said of a file
// this process may not read, which is written in place without a copy.
std::string afterFailedSave(const std::string& path, const std::string& shown) {
    if (const auto copy = leftoverCopyOf(path)) return "\n" + leftoverCopyNote(shown, *copy);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && ::access(path.c_str(), R_OK) != 0) return {};
    return "; " + leftUnchanged(shown);
}

// The line capacity prints for one picture: from its headers alone.
std::string capacityLine(const std::string& path, const Options& options, const Streams& streams,
                         bool named) {
    const AnyPicture picture = open(path, options, streams, named, false);
    const std::int64_t capacity = maxChars(picture.width(), picture.height());
    return std::to_string(picture.width()) + "x" + std::to_string(picture.height()) + " " +
           std::to_string(options.encrypted ? sealedCapacity(capacity) : capacity);
}

// The bitmap written for a width x height picture must fit the 32-bit size fields of the
// format: said before anything is decoded or read.
void checkOutputSize(const std::string& output, int width, int height) {
    if (canWriteBitmapFile(width, height)) return;
    const std::uint64_t fileBytes =
        kBitmapFileHeaderBytes + std::uint64_t{Bitmap::strideFor(width)} * std::uint64_t(height);
    throw Stop{kRefused, outputTooLarge(output, width, height, fileBytes)};
}

int encode(const Options& options, const Streams& streams) {
    if (auto refusal = refusedOutputName(options)) throw Stop{kRefused, *refusal};
    AnyPicture picture = open(options.picture, options, streams);
    const int width = picture.width(), height = picture.height();
    const PictureFormat format = outputFormat(options, picture.format());
    const bool toStdout = isStandardStream(options.output);
    const std::string output = shownName(options.output, true);
    if (format == PictureFormat::Bmp) checkOutputSize(output, width, height);
    if (toStdout && isTerminal(streams.out)) throw Stop{kRefused, pictureToTerminal()};
    if (toStdout && format == PictureFormat::Bmp && picture.png() &&
        !writableAtOffsets(fileno(streams.out))) {
        const std::uint64_t fileBytes =
            kBitmapFileHeaderBytes +
            std::uint64_t{Bitmap::strideFor(width)} * std::uint64_t(height);
        if (fileBytes > kMaxStreamedBitmapBytes)
            throw Stop{kRefused,
                       bitmapStreamTooLarge(width, height, fileBytes, kMaxStreamedBitmapBytes)};
    }
    if (auto refusal = overwriteRefusal(options, streams.in, streams.err))
        throw Stop{kRefused, *refusal};
    const std::int64_t capacity = maxChars(width, height);
    // Sealed, the text takes more room than its bytes: limits and messages say how much.
    const bool seal = options.passphrase();
    const std::int64_t room = seal ? sealedCapacity(capacity) : capacity;
    const auto tooLong = [&](std::uint64_t bytes, bool atLeast) {
        return Stop{kRefused, seal ? sealedTooLong(bytes, atLeast, width, height, capacity)
                                   : textTooLong(bytes, atLeast, width, height, capacity)};
    };

    const bool typed =
        !options.text && options.textFile.value_or("-") == "-" && isTerminal(streams.in);
    if (typed) std::fputs((std::string(typingPrompt()) + "\n").c_str(), streams.err);
    TextInput input;
    try {
        input = onFile(options, options.picture, FileRole::Text, [&] {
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
    if (text.find('\0') != std::string::npos)
        note(streams, options, options.picture, zeroByteNote());

    if (toStdout) std::fflush(streams.out);
    TerminalProgress progress(streams.err, tr("Encoding"), !options.quiet);
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    const std::span<const std::uint8_t> textBytes(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const auto leftOutput = [&] {
        return toStdout ? std::string() : afterFailedSave(options.output, output);
    };
    HideResult result;
    try {
        result = hideText(picture, options.output, toStdout ? fileno(streams.out) : -1, format,
                          textBytes, progress);
    } catch (const UnfinishedSave& refused) {
        throw Stop{kRefused, unfinishedSave(output, refused.copy())};
    } catch (const FileError& error) {
        // The message names the file that failed, and says what became of the output.
        throw Stop{kRefused, failureOf(error, options, options.picture, false) + leftOutput()};
    } catch (const std::bad_alloc&) {
        throw Stop{kRefused,
                   failureOf(outOfMemory(FileRole::Picture), options, options.picture, false) +
                       leftOutput()};
    }
    // The file changed since its headers were read.
    if (result == HideResult::TooLong)
        throw Stop{kRefused, textTooLong(text.size(), false, width, height, capacity)};
    for (const std::string& line : conversionNotes(picture, format))
        note(streams, options, options.picture, line);
    return kDone;
}

void report(const Streams& streams, const std::string& message) {
    const std::string line = "mirovant-cli: " + message + "\n";
    std::fputs(isTerminal(streams.err) ? escapeControls(line).c_str() : line.c_str(), streams.err);
}

// The most shown text held back before it is written: a text this long or shorter is written
// only once it has been read and checked whole, a longer one as it is read.
constexpr std::size_t kHeldOutput = std::size_t{1} << 20;

// Shown text on its way to the output: held up to kHeldOutput, then written as it comes.
class TextOut {
public:
    explicit TextOut(std::FILE* out) : out_(out) {}
    void put(std::string_view shown) {
        if (shown.empty()) return;
        held_ += shown;
        last_ = shown.back();
        if (held_.size() >= kHeldOutput) flush();
    }
    void flush() {
        write(out_, held_);
        held_.clear();
        written_ = true;
    }
    bool written() const { return written_; }
    std::optional<char> last() const { return last_; }

private:
    std::FILE* out_;
    std::string held_;
    std::optional<char> last_;
    bool written_ = false;
};

// Shows the hidden text of one picture on out as it is read: raw, or converted and, for a
// terminal, made safe for it (terminal), or on one line (line). A sealed text is opened first,
// and is refused before it is read when it is longer than any this picture can carry.
void showText(const std::string& path, const Options& options, const Streams& streams, bool named,
              TextOpener& opener, bool terminal, bool line, TextOut& out) {
    AnyPicture picture = open(path, options, streams, named);
    ShownText shown(options.raw, terminal, line);
    const bool sealed = options.passphrase();
    const std::int64_t capacity = maxChars(picture.width(), picture.height());
    std::uint32_t length = 0;
    std::string armour;
    bool first = true;
    const auto piece = [&](std::span<const std::uint8_t> bytes) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (std::exchange(first, false)) {
            if (sealed && !isArmoured(text)) throw ArmourError(ArmourErrc::NotArmoured);
            if (sealed && length > sealedStoredSize(capacity))
                throw Stop{kRefused, sealedTooLongStored(length, sealedStoredSize(capacity))};
            if (sealed) armour.reserve(length);
            if (!sealed && !options.quiet && isArmoured(text))
                report(streams, (named ? path + ": " : "") + sealedNote());
        }
        if (sealed)
            armour += text;
        else
            out.put(shown.add(text));
    };
    const bool found = onFile(
        options, path, FileRole::Picture,
        [&] {
            TerminalProgress progress(streams.err, tr("Decoding"), !options.quiet);
            const bool any = readHiddenTextInPieces(
                picture, progress, [&](std::uint32_t stored) { length = stored; }, piece);
            progress.setPosition(0);
            return any;
        },
        named);
    if (!found) throw Stop{kNoText, tr(kNoMessage)};
    if (sealed) {
        if (first) throw ArmourError(ArmourErrc::NotArmoured); // an empty text
        const SecretBytes plain = opener.open(armour);
        const std::string_view bytes = plain.view();
        for (std::size_t at = 0; at < bytes.size(); at += kTextPieceBytes)
            out.put(shown.add(bytes.substr(at, kTextPieceBytes)));
    }
    out.put(shown.finish());
    if (!options.raw)
        if (const std::string cut = shown.note(); !cut.empty()) note(streams, options, path, cut);
}

void note(const Streams& streams, const Options& options, const std::string& picture,
          const std::string& message) {
    if (!options.quiet) report(streams, shownName(picture, false) + ": " + noteLine(message));
}

// Runs one piece of work on the picture at path and turns what it throws into a message and an
// exit code; the message starts with prefix (the picture's name, when several are read). Nothing
// thrown leaves it.
template <class Work>
int guarded(const Streams& streams, const Options& options, const std::string& path,
            const std::string& prefix, Work&& work) {
    try {
        return work();
    } catch (const Stop& stop) {
        report(streams, prefix + stop.message);
        return stop.code;
    } catch (const FileError& error) {
        report(streams, prefix + failureOf(error, options, path, !prefix.empty()));
        return kRefused;
    } catch (const std::bad_alloc&) {
        report(streams, prefix + makeFileError(FileErrc::OutOfMemory).what());
        return kRefused;
    } catch (const ArmourError& error) {
        report(streams, prefix + sealFailure(error.code()));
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

// capacity: one picture as it stands, several with one named line each. decode: the same, each
// text written as it is read. Names on a terminal are made safe for it, and texts too unless
// --raw asks for the bytes.
int forEachPicture(const Options& options, const Streams& streams) {
    const bool onTerminal = isTerminal(streams.out);
    const bool terminal = !options.raw && onTerminal;
    const bool capacity = options.command == Command::Capacity;
    TextOpener opener(options); // asks for the passphrase once, for the first sealed text
    if (options.pictures.size() <= 1)
        return guarded(streams, options, options.picture, "", [&] {
            if (capacity) {
                const std::string line =
                    capacityLine(options.picture, options, streams, false) + "\n";
                write(streams.out, terminal ? escapeControls(line) : line);
                return int{kDone};
            }
            TextOut out(streams.out);
            showText(options.picture, options, streams, false, opener, terminal, false, out);
            // A terminal's prompt goes on its own line, after the text's last.
            if (onTerminal && out.last() && *out.last() != '\n') out.put("\n");
            out.flush();
            return int{kDone};
        });
    int code = kDone;
    for (const std::string& path : options.pictures) {
        const std::string name = oneLine(path, onTerminal) + ": ";
        code = worse(code, guarded(streams, options, path, name, [&] {
                         if (capacity) {
                             const std::string line = capacityLine(path, options, streams, true);
                             write(streams.out, name + oneLine(line, terminal) + "\n");
                             return int{kDone};
                         }
                         TextOut out(streams.out);
                         out.put(name);
                         try {
                             showText(path, options, streams, true, opener, terminal, true, out);
                         } catch (...) {
                             // A long text already partly written: its line is ended.
                             if (out.written()) try {
                                     out.put("\n");
                                     out.flush();
                                 } catch (const Stop&) {}
                             throw;
                         }
                         out.put("\n");
                         out.flush();
                         return int{kDone};
                     }));
    }
    return code;
}

int dispatch(const Options& options, const Streams& streams) {
    switch (options.command) {
    case Command::Help:
        write(streams.out, helpText(options.helpOf));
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
    return guarded(streams, options, options.picture, "",
                   [&] { return dispatch(options, streams); });
}

} // namespace mirovant::cli
