#pragma once
// The manual page's options section and the bash completion, made from the option table in
// English. The files in docs/ and data/ hold what these return (a test compares them);
// mirovant-cli-docs prints them for scripts/update-option-docs.sh.

#include <string>

namespace mirovant::cli {

// From ".SH OPTIONS" to the end of its last option, in man(7) markup.
std::string manualOptions();

// The whole bash completion script of mirovant-cli.
std::string bashCompletion();

} // namespace mirovant::cli
