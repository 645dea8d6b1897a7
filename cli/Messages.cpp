/*
 * Builds every message the tool shows about files, sizes and streams, in the user's language.
 * fileFailure is the main path. Refusals of a known foreign format go to foreignFormat, which
 * explains why and suggests a convert command. Any other FileError is reworded through wording and
 * gets the system's reason from reasonOf, with the file name added only where the message lacks
 * it. The remaining functions fill fixed translated patterns through tr and trn. shellWord quotes
 * file names, so the commands shown can be pasted into a shell as they are.
 */
#include "Messages.h"

#include "Language.h"
#include "PictureFormat.h"

#include <cstring>
#include <filesystem>

namespace mirovant::cli {

namespace {

// Why, when the system gave no errno.
std::string reasonOf(const FileError& error) {
    // An errno reason, when there is one, comes first. Otherwise only CannotOpen and ReadPastEnd
    // get a fixed reason. Every other code gives an empty string, so fileFailure appends nothing.
    if (error.reason() != 0) return std::strerror(error.reason());
    switch (error.code()) {
    case FileErrc::CannotOpen:
        return tr("not a regular file");
    case FileErrc::ReadPastEnd:
        return tr("the file ends before the data its headers announce");
    default:
        return {};
    }
}

// The platform's wording of a file error, in the user's language.
std::string wording(const FileError& error) {
    // Two picture refusals carry a detail of their own, which is placed inside a translated
    // pattern.
    if (const auto* refusal = dynamic_cast<const PictureRefusal*>(&error)) {
        if (refusal->problem() == PictureProblem::BrokenPng)
            return tr("PNG picture is not valid: %s", {refusal->detail()});
        if (refusal->problem() == PictureProblem::TooLarge)
            return tr("Picture is too large: %s", {refusal->detail()});
    }
    // named translates the pattern and inserts what follows the English prefix, the file name. For
    // example, "Cannot open file photo.bmp" becomes tr("Cannot open file %s", {"photo.bmp"}). A
    // message that does not start with the prefix is kept as it is.
    const std::string what = error.what();
    const auto named = [&](const char* english, std::string_view prefix) {
        return what.starts_with(prefix) ? tr(english, {what.substr(prefix.size())}) : what;
    };
    if (error.code() == FileErrc::CannotOpen)
        return named("Cannot open file %s", "Cannot open file ");
    if (error.code() == FileErrc::CannotCreate)
        return named("Cannot create file %s", "Cannot create file ");
    // Any other message is looked up in the catalogue as a whole English string, and comes back
    // unchanged when it has no entry.
    return tr(what.c_str());
}

// A file name as a shell takes it: quoted when it holds anything but plain characters.
std::string shellWord(const std::string& word) {
    // A name made only of the listed characters goes out bare. An empty name is quoted, to '', so
    // it stays one word.
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789._-/+,=:@%") == std::string::npos)
        return word;
    std::string quoted = "'";
    // Inside single quotes a quote cannot be escaped, so each one closes the quotes, adds \' and
    // reopens them: it's becomes 'it'\''s'.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Why a known format is not read, and what to do instead, with the command that converts it.
std::string foreignFormat(const ForeignFormat& format, const std::string& file) {
    const std::string name(format.name);
    std::string why;
    if (name == "JPEG")
        why = tr("JPEG is lossy: saving a picture as JPEG changes its pixels and destroys a "
                 "hidden text.");
    else if (name == "GIF")
        why = tr("GIF keeps at most 256 colours: saving a picture as GIF changes its pixels and "
                 "destroys a hidden text.");
    else if (format.lossy)
        why = tr("%s is usually lossy: saving a picture as %s changes its pixels and destroys a "
                 "hidden text.",
                 {name, name});
    else
        why = tr("Only PNG and BMP pictures are read.");
    // When the picture came from standard input, its shown name is the translated "standard
    // input". The example then uses "photo." plus the format's extension instead.
    const std::filesystem::path from =
        file == shownName("-", false) ? "photo." + std::string(format.extension) : file;
    // replace_extension swaps the last extension for .png, or appends .png to a name that has
    // none.
    const std::filesystem::path to = std::filesystem::path(from).replace_extension(".png");
    return tr("%s pictures are not read.", {name}) + " " + why + " " +
           tr("Convert the picture to PNG or BMP first, e.g.: %s",
              {"convert " + shellWord(from) + " " + shellWord(to)});
}

} // namespace

std::string fileFailure(const FileError& error, const std::string& file, bool named) {
    // Foreign formats get the longer explanation instead of the platform's wording and the
    // system's reason.
    if (const auto* refusal = dynamic_cast<const PictureRefusal*>(&error);
        refusal != nullptr && refusal->problem() == PictureProblem::Foreign)
        return (named ? "" : file + ": ") + foreignFormat(*refusal->format(), file);
    std::string message = wording(error);
    // Here the name is added only when the caller has not written it already and the message does
    // not contain it. "Cannot open file photo.bmp" already does.
    if (!named && message.find(file) == std::string::npos) message = file + ": " + message;
    const std::string reason = reasonOf(error);
    if (!reason.empty()) message += ": " + reason;
    return message;
}

std::string textTooLong(std::uint64_t bytes, bool atLeast, int width, int height,
                        std::int64_t capacity) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string count = std::to_string(bytes), most = std::to_string(capacity);
    // The values are count, size, most, in that order, which matches the %s order in all four
    // patterns. bytes picks the form, so 1 gives "byte".
    const std::initializer_list<std::string_view> values = {count, size, most};
    // The window's own warning comes first, on a line of its own, and the figures follow on the
    // next line.
    return std::string(tr(kTooSmall)) + "\n" +
           (atLeast
                ? trn("The text takes more than %s byte; this %s picture holds at most %s.",
                      "The text takes more than %s bytes; this %s picture holds at most %s.", bytes,
                      values)
                : trn("The text takes %s byte; this %s picture holds at most %s.",
                      "The text takes %s bytes; this %s picture holds at most %s.", bytes, values));
}

std::string outputTooLarge(const std::string& output, int width, int height,
                           std::uint64_t fileBytes) {
    // Both English forms are the same. They are passed to trn so that a translation can still vary
    // with fileBytes.
    return tr("Cannot create file %s", {output}) + ": " +
           trn("a %s picture makes a %s-byte bitmap file, past the 4294967295 bytes (4 GiB) the "
               "format can describe",
               "a %s picture makes a %s-byte bitmap file, past the 4294967295 bytes (4 GiB) the "
               "format can describe",
               fileBytes,
               {std::to_string(width) + "x" + std::to_string(height), std::to_string(fileBytes)});
}

std::string bitmapStreamTooLarge(int width, int height, std::uint64_t fileBytes,
                                 std::uint64_t allowed) {
    return std::string(tr("Cannot write to standard output")) + ": " +
           trn("a %s picture makes a %s-byte bitmap file, which a stream gets bottom row first, "
               "from memory: past the %s bytes allowed; name an output file instead",
               "a %s picture makes a %s-byte bitmap file, which a stream gets bottom row first, "
               "from memory: past the %s bytes allowed; name an output file instead",
               fileBytes,
               {std::to_string(width) + "x" + std::to_string(height), std::to_string(fileBytes),
                std::to_string(allowed)});
}

std::string standardStreamFailure(bool output, int reason) {
    return std::string(output ? tr("Cannot write to standard output")
                              : tr("Cannot read the text from standard input")) +
           ": " + std::strerror(reason);
}

std::string shownName(const std::string& name, bool output) {
    // Only a bare "-" means a standard stream; any other name is shown as it is.
    if (name != "-") return name;
    return output ? tr("standard output") : tr("standard input");
}

std::string pictureToTerminal() {
    return tr("A picture is not written to a terminal: redirect standard output to a file or a "
              "pipe (encode PICTURE - > out.png), or name an OUTPUT file");
}

std::string typingPrompt() {
    return tr("Type the text to hide, then press Ctrl-D:");
}

std::string noteLine(const std::string& message) {
    return tr("note: %s", {message});
}

std::string zeroByteNote() {
    return tr("the text holds a zero byte: it is hidden whole, but the window shows a text only "
              "up to its first zero byte");
}

std::string unexpectedFailure(const char* what) {
    return tr("Unexpected failure: %s", {what});
}

std::string leftoverCopyNote(const std::string& target, const std::string& copy) {
    // "--" keeps names that start with '-' from being read as options. The && runs rm only after
    // cp succeeds, so the copy is never removed before the target is restored.
    const std::string restore =
        "cp -- " + shellWord(copy) + " " + shellWord(target) + " && rm -- " + shellWord(copy);
    return tr("a save into %s did not finish; its old contents are kept in %s. To put them "
              "back: %s",
              {target, copy, restore});
}

std::string unfinishedSave(const std::string& target, const std::string& copy) {
    // The second line names the copy, which has to be removed before a save into target is taken.
    return tr("Cannot create file %s", {target}) + ": " + leftoverCopyNote(target, copy) + "\n" +
           tr("To save into it anyway, first remove %s.", {copy});
}

std::string leftUnchanged(const std::string& target) {
    return tr("%s is unchanged", {target});
}

} // namespace mirovant::cli
