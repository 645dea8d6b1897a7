// mirovant-cli: hides a text in a 24-bit BMP picture and reads it back, without the window.

#include "Commands.h"
#include "Options.h"
#include "Signals.h"

#include <cstdio>
#include <string_view>
#include <variant>
#include <vector>

int main(int argc, char** argv) {
    using namespace mirovant::cli;
    removeTemporaryOnSignals();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = parseOptions(args);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "mirovant-cli: %s\n%.*s", error->message.c_str(),
                     static_cast<int>(usageText().size()), usageText().data());
        return kUsage;
    }
    return runCommand(std::get<Options>(parsed), Streams{stdin, stdout, stderr});
}
