// mirovant-cli: hides a text in a BMP or PNG picture and reads it back, without the window.

#include "Commands.h"
#include "Help.h"
#include "Language.h"
#include "Messages.h"
#include "Options.h"
#include "Signals.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

// A standard descriptor closed at start would be taken by the next file opened: the picture
// would be read as the text, or a message written into the output. /dev/null takes its place,
// open the wrong way round for standard input and output, so that reading or writing them fails
// as it would have failed on the closed descriptor ("Bad file descriptor", as cat says).
bool openClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 1 ? O_RDONLY : O_WRONLY);
        if (opened != fd) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace mirovant::cli;
    if (!openClosedStandardDescriptors()) return kRefused;
    startLanguage();
    removeTemporaryOnSignals();
    try {
        const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        const auto parsed = parseOptions(args);
        if (const auto* error = std::get_if<UsageError>(&parsed)) {
            std::fprintf(stderr, "mirovant-cli: %s\n%s\n", error->message.c_str(),
                         usageHint().c_str());
            return kUsage;
        }
        return runCommand(std::get<Options>(parsed), Streams{stdin, stdout, stderr});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mirovant-cli: %s\n", unexpectedFailure(error.what()).c_str());
        return kRefused;
    } catch (...) {
        std::fprintf(stderr, "mirovant-cli: %s\n", unexpectedFailure("unknown").c_str());
        return kRefused;
    }
}
