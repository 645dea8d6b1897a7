// mirovant-cli-docs: prints what the option table makes for the files beside the program, for
// scripts/update-option-docs.sh: "manual" (the manual page's options section) or "completion".

#include "OptionDocs.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view what = argc == 2 ? argv[1] : "";
    if (what != "manual" && what != "completion") {
        std::fputs("usage: mirovant-cli-docs manual|completion\n", stderr);
        return 2;
    }
    const std::string text =
        what == "manual" ? mirovant::cli::manualOptions() : mirovant::cli::bashCompletion();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
