/*
 * Holds the tool's option and command tables as constant arrays, which help, the manual page and
 * the bash completion all read. Each option's command bits name the commands that accept it and
 * are matched against each command's own bit. kBeforeCommand marks options that can come before
 * any command name. Texts marked with N_ are translated only where they are shown. The lookups are
 * linear scans that return a pointer into the arrays, or null when nothing matches.
 */
#include "OptionTable.h"

#include "Language.h"

namespace mirovant::cli {
namespace {

// Options for the two commands that read a picture's hidden text, but not for capacity.
constexpr unsigned kOnPictures = kOnEncode | kOnDecode;

// Fields are in the order: id, short name (0 when none), long name, argument kind, argument name,
// completion words, command bits, help, details (null when none). Table order is the order of the
// option lists in help and the manual. The Words row's "bmp png" is the list offered by
// completion.
constexpr OptionRow kOptions[] = {
    {OptionId::Text,
     0,
     "--text",
     Argument::Text,
     N_("TEXT"),
     {},
     kOnEncode,
     N_("the text to hide"),
     nullptr},
    {OptionId::TextFile,
     0,
     "--text-file",
     Argument::File,
     N_("FILE"),
     {},
     kOnEncode,
     N_("read the text to hide from FILE (- for standard input)"),
     N_("Without --text or --text-file the text comes from standard input; typed at a terminal, "
        "it ends with Ctrl-D. It is read only as far as it can fit, and a UTF-8 byte order mark "
        "at its start is skipped.")},
    {OptionId::Format, 0, "--format", Argument::Words, "bmp|png", "bmp png", kOnEncode,
     N_("write OUTPUT in this format, whatever its name"),
     N_("Without it, a name ending in .png (in any case) gives PNG, a name ending in another "
        "picture format's extension (.jpg, .gif, .webp, .tif and the like) is refused before "
        "anything is read, and any other name gives a 24-bit BMP file; standard output takes "
        "the picture's own format.")},
    {OptionId::Raw,
     0,
     "--raw",
     Argument::None,
     nullptr,
     {},
     kOnPictures,
     N_("hide and give back the text's bytes as they are, any bytes, with no conversion"),
     N_("Without --raw, encode takes UTF-8 and stores it as Windows-1250 with every line break "
        "as CR LF, and decode gives back UTF-8 up to the first zero byte with CR LF as LF (a "
        "note says where a text was cut). A whole file is hidden with encode --raw --text-file "
        "FILE and taken back with decode --raw > FILE.")},
    {OptionId::PassphraseFile,
     0,
     "--passphrase-file",
     Argument::File,
     N_("FILE"),
     {},
     kOnPictures,
     N_("encrypt the text (encode) or decrypt it (decode) with the passphrase on the first line "
        "of FILE (- for standard input)"),
     N_("A passphrase is never taken as an argument or from the environment, where others can "
        "read it.")},
    {OptionId::AskPassphrase,
     0,
     "--ask-passphrase",
     Argument::None,
     nullptr,
     {},
     kOnPictures,
     N_("the same with the passphrase asked on the terminal, without echo (twice when "
        "encoding)"),
     N_("An encrypted text is hidden as printable characters starting with MVX1: (Argon2id and "
        "XChaCha20-Poly1305); every reader of the picture still finds it, and decode without a "
        "passphrase prints it as it is and says so.")},
    {OptionId::Encrypted,
     0,
     "--encrypted",
     Argument::None,
     nullptr,
     {},
     kOnCapacity,
     N_("print how many bytes of text fit once encrypted"),
     nullptr},
    {OptionId::Force,
     'f',
     "--force",
     Argument::None,
     nullptr,
     {},
     kOnEncode,
     N_("write over an existing OUTPUT without asking"),
     N_("Without -f or -n, encode asks before it writes over an existing file other than "
        "PICTURE itself when standard input and standard error are a terminal, and refuses "
        "otherwise. Of -f and -n, the last one given counts.")},
    {OptionId::NoClobber,
     'n',
     "--no-clobber",
     Argument::None,
     nullptr,
     {},
     kOnEncode,
     N_("never write over an existing OUTPUT: refuse with exit code 1"),
     nullptr},
    {OptionId::Quiet,
     'q',
     "--quiet",
     Argument::None,
     nullptr,
     {},
     kOnEvery,
     N_("show no progress bar and no notes; errors are still shown"),
     nullptr},
    {OptionId::Help,
     'h',
     "--help",
     Argument::None,
     nullptr,
     {},
     kOnEvery | kBeforeCommand,
     N_("show this help and exit"),
     nullptr},
    {OptionId::Version,
     'V',
     "--version",
     Argument::None,
     nullptr,
     {},
     kOnEvery | kBeforeCommand,
     N_("show the version and exit"),
     nullptr},
    {OptionId::EndOfOptions,
     0,
     "--",
     Argument::None,
     nullptr,
     {},
     kOnEvery,
     N_("end of options: the arguments after it are file names"),
     nullptr},
};

// Commands in the order help, usage lines, scope prefixes and completion list them. Each row's bit
// must match the bits used in the option table, so that an option is shown and completed only
// under its commands.
constexpr CommandRow kCommands[] = {
    {"capacity", Command::Capacity, kOnCapacity, 1, true, N_("PICTURE..."),
     N_("print each picture's size and how many bytes of text it holds"),
     N_("Prints WIDTHxHEIGHT MAXCHARS for each picture: its size and how many bytes of text it "
        "can hold (0 or less: too small for any text), from its headers alone.")},
    {"encode", Command::Encode, kOnEncode, 2, false, N_("PICTURE OUTPUT"),
     N_("hide a text in PICTURE and write the result to OUTPUT"),
     N_("OUTPUT may be PICTURE itself; - writes standard output (never a terminal). The file is "
        "written whole or not at all: a failure leaves an existing file as it was.\n\n"
        "Pictures are BMP (any common kind) or PNG (every colour type and bit depth), told by "
        "their contents. A PNG keeps its palette while every colour still fits one, and is "
        "otherwise written as 8-bit RGB, or RGBA with its transparency; a note says when a "
        "palette, grey or 16-bit picture is converted. JPEG, GIF, WebP and TIFF are "
        "refused: convert them to PNG first.")},
    {"decode", Command::Decode, kOnDecode, 1, true, N_("PICTURE..."),
     N_("print the text hidden in each PICTURE"),
     N_("On a terminal, control characters other than line breaks and tabs are shown escaped "
        "(\\x1B, \\r); with --raw, or into a pipe or a file, the bytes go out as they are.\n\n"
        "With several pictures each line starts with the picture's name and \": \", and each "
        "text stays on its line: a backslash as \\\\, a line break as \\n, a CR as \\r. A "
        "picture that fails gets its message, after its name, on standard error.")},
};

} // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const OptionRow> optionTable() {
    return kOptions;
}

std::span<const CommandRow> commandTable() {
    return kCommands;
}

// Returns null when the table has no row for the command, and helpText then shows the general
// help.
const CommandRow* commandRow(Command command) {
    for (const CommandRow& row : kCommands)
        if (row.command == command) return &row;
    return nullptr;
}

// An exact, case-sensitive match on the command's name.
const CommandRow* commandNamed(std::string_view name) {
    for (const CommandRow& row : kCommands)
        if (row.name == name) return &row;
    return nullptr;
}

std::string scopePrefix(const OptionRow& option) {
    // An option that carries every kOnEvery bit gets no prefix. Any other option is led by the
    // commands whose bits it has, for example "encode, decode: " for --raw.
    if ((option.commands & kOnEvery) == kOnEvery) return {};
    std::string scope;
    for (const CommandRow& command : kCommands)
        if ((option.commands & command.bit) != 0)
            scope += (scope.empty() ? "" : ", ") + std::string(command.name);
    return scope + ": ";
}

// Matches a long name exactly, or a two-character "-x" against the short name. "--" itself is
// found by its long name, because no row has '-' as its short name.
const OptionRow* optionNamed(std::string_view name) {
    for (const OptionRow& option : kOptions) {
        if (option.longName == name) return &option;
        if (name.size() == 2 && name[0] == '-' && option.shortName != 0 &&
            name[1] == option.shortName)
            return &option;
    }
    return nullptr;
}

} // namespace mirovant::cli
