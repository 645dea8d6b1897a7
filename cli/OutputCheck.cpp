/*
 * Checks encode's OUTPUT before anything is written to it. refusedOutputName looks only at the
 * extension of the name. overwriteRefusal looks at the file on disk and, on a terminal, asks the
 * user. Each returns a message to show, or nothing to go ahead.
 */
#include "OutputCheck.h"

#include "Language.h"
#include "Pictures.h"
#include "Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace mirovant::cli {
namespace {

// Extensions of picture formats the tool reads or refuses but never writes.
constexpr std::string_view kNotWritten[] = {"jpg",  "jpeg", "jpe",  "jfif", "jp2",  "j2k",
                                            "jxl",  "gif",  "webp", "tif",  "tiff", "heic",
                                            "heif", "avif", "ico",  "psd",  "qoi",  "svg"};

// The extension is what follows the last dot that comes after the last slash, in lower case.
// "Shots/OUT.JPG" gives "jpg", while "dir.d/out" and "out" give an empty string, which kNotWritten
// does not hold.
std::string lowerExtension(const std::string& name) {
    const auto dot = name.find_last_of("./");
    if (dot == std::string::npos || name[dot] != '.') return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether output is the picture being read: encode writes over it on purpose.
bool isThePicture(const Options& options, const struct stat& output, std::FILE* in) {
    struct stat picture {};
    // For "-" the picture is the stream in, so its descriptor is the one compared. A failed fstat
    // or stat counts as not the same file.
    const int got = isStandardStream(options.picture) ? ::fstat(fileno(in), &picture)
                                                      : ::stat(options.picture.c_str(), &picture);
    return got == 0 && sameFile(picture, output);
}

// Asks on err and reads one line of answer from in; yes as the locale words it (y, or t in
// Polish).
bool userAgrees(const std::string& question, std::FILE* in, std::FILE* err) {
    std::fputs(escapeControls(question).c_str(), err);
    std::fflush(err);
    char* line = nullptr;
    std::size_t size = 0;
    // End of input or a read error counts as no, and so does any answer that rpmatch does not
    // recognise.
    const bool yes = ::getline(&line, &size, in) > 0 && ::rpmatch(line) == 1;
    std::free(line);
    return yes;
}

} // namespace

std::optional<std::string> refusedOutputName(const Options& options) {
    // With --format the name does not choose the format, so any extension passes; standard output
    // passes too.
    if (options.format || isStandardStream(options.output)) return std::nullopt;
    const std::string extension = lowerExtension(options.output);
    if (std::find(std::begin(kNotWritten), std::end(kNotWritten), extension) ==
        std::end(kNotWritten))
        return std::nullopt;
    return tr("%s: only BMP and PNG pictures are written, not .%s; name the output .png or "
              ".bmp, or choose its format with --format png or --format bmp",
              {options.output, extension});
}

std::optional<std::string> overwriteRefusal(const Options& options, std::FILE* in, std::FILE* err) {
    if (options.overwrite == Overwrite::Force || isStandardStream(options.output))
        return std::nullopt;
    struct stat output {};
    // A name that does not exist yet, or one that is not a regular file, such as a directory or
    // device, gets no refusal here.
    if (::stat(options.output.c_str(), &output) != 0 || !S_ISREG(output.st_mode))
        return std::nullopt;
    if (isThePicture(options, output, in)) return std::nullopt;
    const std::string name = quoted(options.output);
    if (options.overwrite == Overwrite::Never)
        return tr("%s exists and is not written over (--no-clobber)", {name});
    // Both in, where the answer is read, and err, where the question is shown, must be terminals;
    // otherwise there is nobody to ask.
    if (::isatty(fileno(in)) != 1 || ::isatty(fileno(err)) != 1)
        return tr("%s exists; give --force (-f) to write over it", {name});
    if (!userAgrees("mirovant-cli: " + tr("overwrite %s? [y/N] ", {name}), in, err))
        return tr("%s is not written over", {name});
    return std::nullopt;
}

} // namespace mirovant::cli
