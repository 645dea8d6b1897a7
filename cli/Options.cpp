#include "Options.h"

#include "Language.h"

#include <algorithm>
#include <vector>

namespace mirovant::cli {
namespace {

constexpr std::string_view kUsage =
    N_("Usage: mirovant-cli capacity PICTURE... [--encrypted]\n"
       "       mirovant-cli encode PICTURE OUTPUT [--text TEXT | --text-file FILE] [--raw]\n"
       "                           [--format bmp|png] [--passphrase-file FILE | --ask-passphrase]\n"
       "       mirovant-cli decode PICTURE... [--raw] [--passphrase-file FILE | --ask-passphrase]\n"
       "       mirovant-cli --help | --version\n");

constexpr std::string_view kHelp =
    N_("mirovant-cli hides a text in the lowest bits of a BMP or PNG picture and reads it back.\n"
       "\n"
       "Usage: mirovant-cli capacity PICTURE... [--encrypted]\n"
       "       mirovant-cli encode PICTURE OUTPUT [--text TEXT | --text-file FILE] [--raw]\n"
       "                           [--format bmp|png] [--passphrase-file FILE | --ask-passphrase]\n"
       "       mirovant-cli decode PICTURE... [--raw] [--passphrase-file FILE | --ask-passphrase]\n"
       "\n"
       "Commands:\n"
       "  capacity PICTURE...    print WIDTHxHEIGHT MAXCHARS: the picture's size and how many\n"
       "                         bytes of text it can hold (0 or less: too small for any text)\n"
       "  encode PICTURE OUTPUT  hide a text in PICTURE and write the result to OUTPUT (which\n"
       "                         may be PICTURE itself): as PNG when its name ends in .png, in\n"
       "                         any case, else as a 24-bit BMP file; the text comes from\n"
       "                         --text, --text-file or standard input (read only as far as it\n"
       "                         can fit; a UTF-8 byte order mark is skipped; typed at a\n"
       "                         terminal, it ends with Ctrl-D)\n"
       "  decode PICTURE...      write the text hidden in PICTURE to standard output; on a\n"
       "                         terminal, control characters other than line breaks and\n"
       "                         tabs are shown escaped (\\x1B, \\r); with --raw, or into a\n"
       "                         pipe or file, the bytes go out as they are\n"
       "\n"
       "Pictures: BMP (any common kind) and PNG (every colour type and bit depth), told by\n"
       "their contents, not their names. A PNG is written as 8-bit RGB, or RGBA when the\n"
       "picture has transparency (alpha kept as it was), with its colour and text chunks; a\n"
       "note on standard error says when a palette, grey or 16-bit picture is converted.\n"
       "JPEG, GIF, WebP, TIFF and other formats are refused: convert them to PNG first\n"
       "(convert photo.jpg photo.png). A - for PICTURE or FILE reads standard input, once;\n"
       "a - for OUTPUT writes standard output, in the picture's format unless --format says.\n"
       "\n"
       "Several pictures (capacity and decode): one line per picture on standard output,\n"
       "starting with the picture's name as given and \": \". decode then writes each text on\n"
       "that one line with a backslash as \\\\, a line break (LF) as \\n and a CR as \\r, and\n"
       "names the same way. A picture that fails gets its message, after its name, on\n"
       "standard error instead.\n"
       "\n"
       "Options:\n"
       "  --text TEXT            encode: the text to hide\n"
       "  --text-file FILE       encode: read the text to hide from FILE (- for standard input)\n"
       "  --format bmp|png       encode: the format of OUTPUT, whatever its name\n"
       "  --raw                  encode: hide the text's bytes as they are, any bytes (no\n"
       "                         conversion; the window shows a text only up to a zero byte);\n"
       "                         decode: write the exact stored bytes. A whole file is hidden\n"
       "                         and taken back this way:\n"
       "                           mirovant-cli encode photo.png out.png --raw --text-file a.zip\n"
       "                           mirovant-cli decode out.png --raw > a.zip\n"
       "                         Without --raw, encode takes UTF-8, stores it as Windows-1250\n"
       "                         with every line break as CR LF, and decode gives back UTF-8 up\n"
       "                         to the first zero byte with CR LF shown as LF.\n"
       "  --passphrase-file FILE encode: encrypt the text with the passphrase on the first\n"
       "                         line of FILE (- for standard input); decode: decrypt with it\n"
       "  --ask-passphrase       the same with the passphrase asked on the terminal, without\n"
       "                         echo (twice when encoding)\n"
       "  --encrypted            capacity: print how many bytes of text fit once encrypted\n"
       "                         An encrypted text is hidden as printable characters starting\n"
       "                         with MVX1: (Argon2id and XChaCha20-Poly1305); every reader of\n"
       "                         the picture still finds it, decode without a passphrase\n"
       "                         prints it as it is and says so on standard error.\n"
       "  -h, --help             show this help and exit\n"
       "  --version              show the version and exit\n"
       "  --                     end of options: the arguments after it are file names\n"
       "\n"
       "Exit codes:\n"
       "  0  done\n"
       "  1  refused (empty text, text too long for the picture, a character Windows-1250\n"
       "     cannot hold, a zero byte in the text, a wrong passphrase or a changed encrypted\n"
       "     text) or a file error, named with the system's reason (an empty file is no\n"
       "     bitmap); nothing is written\n"
       "  2  wrong usage\n"
       "  3  the picture holds no hidden text\n"
       "  With several pictures the worst of their codes: 1 before 3 before 0.\n");

struct CommandShape {
    std::string_view name;
    Command command;
    std::size_t files; // positional arguments
    bool more;         // more pictures may follow
    bool takesText;
};

constexpr CommandShape kCommands[] = {
    {"capacity", Command::Capacity, 1, true, false},
    {"encode", Command::Encode, 2, false, true},
    {"decode", Command::Decode, 1, true, false},
};

Options commandOnly(Command command) {
    Options options;
    options.command = command;
    return options;
}

UsageError usage(std::string message) {
    return UsageError{std::move(message)};
}

// Splits "--name=value" into its name and value; a plain argument has no value.
std::pair<std::string_view, std::optional<std::string_view>> splitOption(std::string_view arg) {
    const auto eq = arg.find('=');
    if (arg.starts_with("--") && eq != std::string_view::npos)
        return {arg.substr(0, eq), arg.substr(eq + 1)};
    return {arg, std::nullopt};
}

// Reads the value of a text option into slot; returns an error message or nothing.
std::optional<UsageError> takeValue(std::optional<std::string>& slot, std::string_view name,
                                    std::optional<std::string_view> inlineValue,
                                    std::span<const std::string_view> args, std::size_t& i) {
    if (slot) return usage(tr("option %s given twice", {name}));
    if (inlineValue) {
        slot = std::string(*inlineValue);
    } else {
        if (i + 1 >= args.size()) return usage(tr("option %s needs a value", {name}));
        slot = std::string(args[++i]);
    }
    return std::nullopt;
}

bool isPassphraseOption(std::string_view name) {
    return name == "--encrypted" || name == "--ask-passphrase" || name.starts_with("--pass");
}

// --passphrase-file and --ask-passphrase of encode and decode, --encrypted of capacity. Any other
// "--pass..." is refused without repeating it: it may hold a passphrase, and others can read a
// process's arguments.
std::optional<UsageError> takePassphraseOption(Options& options, std::string_view command,
                                               std::string_view name,
                                               std::optional<std::string_view> inlineValue,
                                               std::span<const std::string_view> args,
                                               std::size_t& i) {
    const bool capacity = options.command == Command::Capacity;
    if (name == "--encrypted" && capacity && !inlineValue) {
        options.encrypted = true;
    } else if (name == "--passphrase-file" && !capacity) {
        return takeValue(options.passphraseFile, name, inlineValue, args, i);
    } else if (name == "--ask-passphrase" && !capacity && !inlineValue) {
        options.askPassphrase = true;
    } else if (name.starts_with("--pass")) {
        return usage(tr("a passphrase is never taken as an argument, where others can read it; "
                        "use --passphrase-file FILE or --ask-passphrase"));
    } else {
        return usage(tr("unknown option %s for %s", {name, command}));
    }
    return std::nullopt;
}

std::variant<Options, UsageError> parseCommand(const CommandShape& shape,
                                               std::span<const std::string_view> args) {
    Options options;
    options.command = shape.command;
    std::vector<std::string_view> files;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto [name, inlineValue] = splitOption(args[i]);
        if (optionsEnded || name == "-" || !name.starts_with("-")) {
            files.push_back(args[i]);
        } else if (name == "--") {
            optionsEnded = true;
        } else if (name == "--help" || name == "-h") {
            return commandOnly(Command::Help);
        } else if (name == "--version") {
            return commandOnly(Command::Version);
        } else if (name == "--raw" && !inlineValue) {
            if (shape.command == Command::Capacity) return usage(tr("capacity takes no --raw"));
            options.raw = true;
        } else if (shape.takesText && name == "--format") {
            std::optional<std::string> value;
            if (options.format) return usage(tr("option %s given twice", {"--format"}));
            if (auto error = takeValue(value, name, inlineValue, args, i)) return *error;
            if (*value != "bmp" && *value != "png")
                return usage(tr("--format takes bmp or png, not %s", {*value}));
            options.format = *value == "png" ? PictureFormat::Png : PictureFormat::Bmp;
        } else if (shape.takesText && (name == "--text" || name == "--text-file")) {
            auto& slot = name == "--text" ? options.text : options.textFile;
            if (auto error = takeValue(slot, name, inlineValue, args, i)) return *error;
        } else if (isPassphraseOption(name)) {
            if (auto error = takePassphraseOption(options, shape.name, name, inlineValue, args, i))
                return *error;
        } else {
            return usage(tr("unknown option %s for %s", {args[i], shape.name}));
        }
    }
    if (options.text && options.textFile) return usage(tr("give either --text or --text-file"));
    if (options.passphraseFile && options.askPassphrase)
        return usage(tr("give either --passphrase-file or --ask-passphrase"));
    // Standard input is read once: the passphrase cannot share it with the text or a picture.
    const std::size_t pictures = shape.more ? files.size() : std::min<std::size_t>(files.size(), 1);
    const bool pictureFromInput =
        std::find(files.begin(), files.begin() + pictures, "-") != files.begin() + pictures;
    const bool textFromInput =
        shape.takesText && !options.text && (!options.textFile || *options.textFile == "-");
    if (options.passphraseFile == "-" && (pictureFromInput || textFromInput))
        return usage(tr("standard input cannot give the passphrase and the text or a picture too"));
    if (files.size() < shape.files || (files.size() > shape.files && !shape.more))
        return usage(shape.more ? tr("%s takes one or more pictures", {shape.name})
                                : tr("%s takes a picture and an output file", {shape.name}));
    options.picture = std::string(files[0]);
    if (shape.more) options.pictures.assign(files.begin(), files.end());
    if (shape.files == 2) options.output = std::string(files[1]);
    // Standard input is read once: for one picture, or for the text.
    const auto pictureStdin = std::count(files.begin(), files.end() - (shape.files == 2), "-");
    const bool textStdin =
        shape.takesText && !options.text && options.textFile.value_or("-") == "-";
    if (pictureStdin + textStdin > 1)
        return usage(tr("standard input (-) can be read only once: give the text with --text or "
                        "--text-file FILE"));
    return options;
}

} // namespace

std::variant<Options, UsageError> parseOptions(std::span<const std::string_view> args) {
    if (args.empty()) return usage(tr("no command given"));
    if (args[0] == "--help" || args[0] == "-h") return commandOnly(Command::Help);
    if (args[0] == "--version") return commandOnly(Command::Version);
    for (const CommandShape& shape : kCommands)
        if (args[0] == shape.name) return parseCommand(shape, args.subspan(1));
    return usage(tr("unknown command %s", {args[0]}));
}

std::string_view helpText() {
    return tr(kHelp.data());
}
std::string_view usageText() {
    return tr(kUsage.data());
}

} // namespace mirovant::cli
