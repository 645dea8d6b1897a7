#pragma once
// Where the tool gets a passphrase: the first line of a file (or of standard input), or the
// terminal, asked without echo. Never from the command line or the environment, where other
// users and logs can read it.

#include "SecretBytes.h"

#include <stdexcept>
#include <string>

namespace mirovant::cli {

// The longest passphrase taken, in bytes.
inline constexpr std::size_t kMaxPassphrase = 1024;

// A passphrase that could not be had; the message never holds the passphrase.
class PassphraseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The first line of the file (without its LF or CR LF); "-" reads standard input, where a
// terminal is asked as passphraseFromTerminal asks (its prompts on standard error). Throws
// FileError when the file cannot be opened or read, PassphraseError when the line is empty or
// longer than kMaxPassphrase (or as passphraseFromTerminal throws).
SecretBytes passphraseFromFile(const std::string& path, bool confirm);

// Asks on the controlling terminal (/dev/tty) with echo off; with confirm, asks twice and
// refuses two different answers. Throws PassphraseError (no terminal, empty, too long, the two
// differ). The terminal's settings come back even when the tool is interrupted meanwhile.
SecretBytes passphraseFromTerminal(bool confirm);

} // namespace mirovant::cli
