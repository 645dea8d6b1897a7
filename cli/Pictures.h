#pragma once
// The pictures named on the command line: files, or "-" for the standard streams, in any
// format the core reads, and what the tool says about a change of format.

#include "AnyPicture.h"
#include "Options.h"
#include "PictureFormat.h"

#include <cstdio>
#include <string>
#include <vector>

namespace mirovant::cli {

// "-" names standard input (PICTURE, --text-file) or standard output (OUTPUT).
inline bool isStandardStream(const std::string& name) {
    return name == "-";
}

// The picture named: its file, or standard input ("-"), read as the same bytes by name.
// Without pixels only the picture's size may be asked for. Throws what AnyPicture throws.
AnyPicture openNamedPicture(const std::string& name, std::FILE* in, bool pixels = true);

// The format OUTPUT is written in: --format, else PNG for a name ending in .png (any case),
// else BMP; standard output takes the picture's own format.
PictureFormat outputFormat(const Options& options, PictureFormat input);

// What writing the picture as `output` changes, one note a line (without "mirovant-cli: "):
// after hideText, which tells whether a PNG kept its colour type.
std::vector<std::string> conversionNotes(const AnyPicture& picture, PictureFormat output);

// The format's name as the tool writes it.
const char* formatName(PictureFormat format);

} // namespace mirovant::cli
