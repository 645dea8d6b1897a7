/*
 * Turns the arguments after the program name into Options or a UsageError, as the option table
 * allows. parseOptions deals with --help and --version given before any command, then hands the
 * rest to a CommandParser for the named command. The parser walks the arguments once with its
 * index i_, which takeValue moves past an option's value. Each option goes through take, which
 * checks it against the table, and then apply, which stores it. finish then checks the files and
 * the options that conflict, but --help or --version after a command returns at once and skips
 * finish.
 */
#include "Options.h"

#include "Language.h"

#include <algorithm>
#include <vector>

namespace mirovant::cli {
namespace {

// Every field keeps its default except the command, which is what --help and --version before a
// command give.
Options commandOnly(Command command) {
    Options options;
    options.command = command;
    return options;
}

UsageError usage(std::string message) {
    return UsageError{std::move(message)};
}

// Reads the value of an option with an argument into slot; returns an error message or nothing.
std::optional<UsageError> takeValue(std::optional<std::string>& slot, std::string_view name,
                                    std::optional<std::string_view> inlineValue,
                                    std::span<const std::string_view> args, std::size_t& i) {
    if (inlineValue) {
        slot = std::string(*inlineValue);
    } else {
        // The value is the next argument. Here i is the parser's own index, so moving it forward
        // keeps the loop from taking the value as a file; an option with an argument given as the
        // last word has no value and is refused.
        if (i + 1 >= args.size()) return usage(tr("option %s needs a value", {name}));
        slot = std::string(args[++i]);
    }
    return std::nullopt;
}

// An option the command does not take. Any "--pass..." is refused without repeating it: it may
// hold a passphrase, and others can read a process's arguments.
UsageError notTaken(std::string_view name, const CommandRow& command) {
    // Only the name is matched, so "--passphrase", "--password" or any other name with this start
    // gets a message that never repeats it.
    if (name.starts_with("--pass") || name == "--ask-passphrase")
        return usage(tr("a passphrase is never taken as an argument, where others can read it; "
                        "use --passphrase-file FILE or --ask-passphrase"));
    if (name == "--raw" && command.command == Command::Capacity)
        return usage(tr("capacity takes no --raw"));
    return usage(tr("unknown option %s for %s", {name, command.name}));
}

// Splits "--name=value" into its name and value; a plain argument has no value.
std::pair<std::string, std::optional<std::string_view>> splitName(std::string_view arg) {
    const auto eq = arg.find('=');
    // Only a long option is split, at its first "=": "--text=a=b" gives "--text" and "a=b".
    if (arg.starts_with("--") && eq != std::string_view::npos)
        return {std::string(arg.substr(0, eq)), arg.substr(eq + 1)};
    return {std::string(arg), std::nullopt};
}

// The parsing of one command's arguments: files, and options as the table defines them.
class CommandParser {
public:
    CommandParser(const CommandRow& command, std::span<const std::string_view> args)
        : command_(command), args_(args) {
        options_.command = command.command;
    }

    std::variant<Options, UsageError> parse() {
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string_view arg = args_[i_];
            // After "--", a lone "-" (standard input or output) and any word without a leading
            // dash are files, kept in the order given.
            if (optionsEnded_ || arg == "-" || !arg.starts_with("-")) {
                files_.push_back(arg);
                continue;
            }
            // Single letters may come together: -fq is -f -q.
            const bool letters = !arg.starts_with("--") && arg.size() > 2;
            // For bundled letters each character after the dash is a name of its own with no
            // inline value, so a letter that needs a value reads the next argument. Any other
            // option takes one pass, split at "=".
            for (std::size_t at = 1; at < (letters ? arg.size() : 2); ++at) {
                const auto [name, inlineValue] =
                    letters
                        ? std::pair{std::string{'-', arg[at]}, std::optional<std::string_view>{}}
                        : splitName(arg);
                if (auto error = take(name, inlineValue)) return *error;
                // --help or --version ends the parsing here, and finish never runs its file and
                // conflict checks, so "encode --help" needs no files.
                if (done_) return options_;
            }
        }
        return finish();
    }

private:
    std::optional<UsageError> take(const std::string& name,
                                   std::optional<std::string_view> inlineValue) {
        const OptionRow* option = optionNamed(name);
        // An unknown name goes to notTaken, and so does a known one that this command's bit does
        // not allow.
        if (option == nullptr || (option->commands & command_.bit) == 0)
            return notTaken(name, command_);
        if (option->argument == Argument::None && inlineValue)
            return usage(tr("option %s takes no value", {name}));
        std::optional<std::string> value;
        if (option->argument != Argument::None)
            if (auto error = takeValue(value, name, inlineValue, args_, i_)) return error;
        // An option without an argument reaches apply with an empty value.
        return apply(*option, value.value_or(std::string()));
    }

    std::optional<UsageError> apply(const OptionRow& option, const std::string& value);
    std::variant<Options, UsageError> finish();

    const CommandRow& command_;
    std::span<const std::string_view> args_;
    std::size_t i_ = 0;
    Options options_;
    std::vector<std::string_view> files_;
    bool optionsEnded_ = false;
    bool done_ = false; // --help or --version: nothing else counts
};

std::optional<UsageError> CommandParser::apply(const OptionRow& option, const std::string& value) {
    // Each option with a text value may be given once; a second one is refused even when its value
    // is the same.
    const auto once = [&](std::optional<std::string>& slot) -> std::optional<UsageError> {
        if (slot) return usage(tr("option %s given twice", {option.longName}));
        slot = value;
        return std::nullopt;
    };
    switch (option.id) {
    case OptionId::Text:
        return once(options_.text);
    case OptionId::TextFile:
        return once(options_.textFile);
    case OptionId::PassphraseFile:
        return once(options_.passphraseFile);
    case OptionId::Format:
        if (options_.format) return usage(tr("option %s given twice", {option.longName}));
        if (value != "bmp" && value != "png")
            return usage(tr("--format takes bmp or png, not %s", {value}));
        // Any other value was refused above, including the same word in another case, such as PNG.
        options_.format = value == "png" ? PictureFormat::Png : PictureFormat::Bmp;
        break;
    case OptionId::Raw:
        options_.raw = true;
        break;
    case OptionId::AskPassphrase:
        options_.askPassphrase = true;
        break;
    case OptionId::Encrypted:
        options_.encrypted = true;
        break;
    case OptionId::Force:
        // Force and NoClobber write the same field, so the last of -f and -n given wins.
        options_.overwrite = Overwrite::Force;
        break;
    case OptionId::NoClobber:
        options_.overwrite = Overwrite::Never;
        break;
    case OptionId::Quiet:
        options_.quiet = true;
        break;
    case OptionId::Help:
        // Drops every option given so far and keeps only which command's help to show.
        options_ = commandOnly(Command::Help);
        options_.helpOf = command_.command;
        done_ = true;
        break;
    case OptionId::Version:
        options_ = commandOnly(Command::Version);
        done_ = true;
        break;
    case OptionId::EndOfOptions:
        optionsEnded_ = true;
        break;
    }
    return std::nullopt;
}

std::variant<Options, UsageError> CommandParser::finish() {
    Options& options = options_;
    const std::vector<std::string_view>& files = files_;
    const bool takesText = command_.command == Command::Encode;
    const bool more = command_.more;
    if (options.text && options.textFile) return usage(tr("give either --text or --text-file"));
    if (options.passphraseFile && options.askPassphrase)
        return usage(tr("give either --passphrase-file or --ask-passphrase"));
    // Standard input is read once: the passphrase cannot share it with the text or a picture.
    const std::size_t pictures = more ? files.size() : std::min<std::size_t>(files.size(), 1);
    const bool pictureFromInput =
        std::find(files.begin(), files.begin() + pictures, "-") != files.begin() + pictures;
    const bool textFromInput =
        takesText && !options.text && (!options.textFile || *options.textFile == "-");
    if (options.passphraseFile == "-" && (pictureFromInput || textFromInput))
        return usage(tr("standard input cannot give the passphrase and the text or a picture too"));
    // A command takes exactly its row's number of files, or at least that many when more pictures
    // may follow.
    if (files.size() < command_.files || (files.size() > command_.files && !more))
        return usage(more ? tr("%s takes one or more pictures", {command_.name})
                          : tr("%s takes a picture and an output file", {command_.name}));
    options.picture = std::string(files[0]);
    if (more) options.pictures.assign(files.begin(), files.end());
    if (command_.files == 2) options.output = std::string(files[1]);
    // Standard input is read once: for one picture, or for the text.
    const auto pictureStdin = std::count(files.begin(), files.end() - (command_.files == 2), "-");
    const bool textStdin = takesText && !options.text && options.textFile.value_or("-") == "-";
    if (pictureStdin + textStdin > 1)
        return usage(tr("standard input (-) can be read only once: give the text with --text or "
                        "--text-file FILE"));
    return options;
}

} // namespace

std::variant<Options, UsageError> parseOptions(std::span<const std::string_view> args) {
    if (args.empty()) return usage(tr("no command given"));
    // An option marked kBeforeCommand ends the parsing at once; nothing after it is read.
    if (const OptionRow* option = optionNamed(args[0]);
        option != nullptr && (option->commands & kBeforeCommand) != 0)
        return commandOnly(option->id == OptionId::Help ? Command::Help : Command::Version);
    if (const CommandRow* command = commandNamed(args[0]))
        return CommandParser(*command, args.subspan(1)).parse();
    // A first word that begins with a dash is reported as an unknown option, while a lone "-" is
    // reported as an unknown command.
    if (args[0].starts_with("-") && args[0] != "-")
        return usage(tr("unknown option %s", {args[0]}));
    return usage(tr("unknown command %s", {args[0]}));
}

} // namespace mirovant::cli
