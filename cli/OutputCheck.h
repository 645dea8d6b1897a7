#pragma once
// What encode checks before it writes OUTPUT, so that no file is lost to a slip: a name that
// promises a format the tool does not write, and an existing file that is not PICTURE itself.

#include "Options.h"

#include <cstdio>
#include <optional>
#include <string>

namespace mirovant::cli {

// Why OUTPUT's name is refused (an extension of a picture format other than BMP and PNG, such as
// out.jpg, without --format), or nothing. Looks at the name alone.
std::optional<std::string> refusedOutputName(const Options& options);

// Why OUTPUT is not written over, or nothing: with -f, for standard output, a name that is no
// regular file yet, or the very file PICTURE names (in is PICTURE for "-"), it may be. Otherwise
// -n refuses; on a terminal (in and err both) the user is asked on err, as cp -i asks, and
// answers on in, in the user's language; without one the tool refuses and names --force.
std::optional<std::string> overwriteRefusal(const Options& options, std::FILE* in, std::FILE* err);

} // namespace mirovant::cli
