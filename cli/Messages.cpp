#include "Messages.h"

#include "PictureFormat.h"

#include <cstring>
#include <filesystem>

namespace mirovant::cli {

namespace {

// Why, when the system gave no errno.
std::string reasonOf(const FileError& error) {
    if (error.reason() != 0) return std::strerror(error.reason());
    switch (error.code()) {
    case FileErrc::CannotOpen:
        return "not a regular file";
    case FileErrc::ReadPastEnd:
        return "the file ends before the data its headers announce";
    default:
        return {};
    }
}

// A file name as a shell takes it: quoted when it holds anything but plain characters.
std::string shellWord(const std::string& word) {
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789._-/+,=:@%") == std::string::npos)
        return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Why a known format is not read, and what to do instead, with the command that converts it.
std::string foreignFormat(const ForeignFormat& format, const std::string& file) {
    const std::string name(format.name);
    std::string why;
    if (name == "JPEG")
        why = "JPEG is lossy: saving a picture as JPEG changes its pixels and destroys a hidden "
              "text.";
    else if (name == "GIF")
        why = "GIF keeps at most 256 colours: saving a picture as GIF changes its pixels and "
              "destroys a hidden text.";
    else if (format.lossy)
        why = name + " is usually lossy: saving a picture as " + name +
              " changes its pixels and destroys a hidden text.";
    else
        why = "Only PNG and BMP pictures are read.";
    const std::filesystem::path from =
        file == shownName("-", false) ? "photo." + std::string(format.extension) : file;
    const std::filesystem::path to = std::filesystem::path(from).replace_extension(".png");
    return name + " pictures are not read. " + why +
           " Convert the picture to PNG or BMP first, e.g.: convert " + shellWord(from) + " " +
           shellWord(to);
}

} // namespace

std::string fileFailure(const FileError& error, const std::string& file, bool named) {
    if (const auto* refusal = dynamic_cast<const PictureRefusal*>(&error);
        refusal != nullptr && refusal->problem() == PictureProblem::Foreign)
        return (named ? "" : file + ": ") + foreignFormat(*refusal->format(), file);
    std::string message = error.what();
    if (!named && message.find(file) == std::string::npos) message = file + ": " + message;
    const std::string reason = reasonOf(error);
    if (!reason.empty()) message += ": " + reason;
    return message;
}

std::string textTooLong(std::uint64_t bytes, bool atLeast, int width, int height,
                        std::int64_t capacity) {
    return std::string(kTooSmall) + "\nThe text takes " + (atLeast ? "more than " : "") +
           std::to_string(bytes) + " bytes; this " + std::to_string(width) + "x" +
           std::to_string(height) + " picture holds at most " + std::to_string(capacity) + ".";
}

std::string outputTooLarge(const std::string& output, int width, int height,
                           std::uint64_t fileBytes) {
    return makeFileError(FileErrc::CannotCreate, output).what() + std::string(": a ") +
           std::to_string(width) + "x" + std::to_string(height) + " picture makes a " +
           std::to_string(fileBytes) +
           "-byte bitmap file, past the 4294967295 bytes (4 GiB) the format can describe";
}

std::string standardStreamFailure(bool output, int reason) {
    return std::string(output ? "Cannot write to standard output"
                              : "Cannot read the text from standard input") +
           ": " + std::strerror(reason);
}

std::string shownName(const std::string& name, bool output) {
    if (name != "-") return name;
    return output ? "standard output" : "standard input";
}

std::string pictureToTerminal() {
    return "A picture is not written to a terminal: redirect standard output to a file or a "
           "pipe (encode PICTURE - > out.png), or name an OUTPUT file";
}

std::string typingPrompt() {
    return "Type the text to hide, then press Ctrl-D:";
}

std::string noteLine(const std::string& message) {
    return "note: " + message;
}

std::string zeroByteNote() {
    return "the text holds a zero byte: it is hidden whole, but the window shows a text only "
           "up to its first zero byte";
}

std::string unexpectedFailure(const char* what) {
    return std::string("Unexpected failure: ") + what;
}

} // namespace mirovant::cli
