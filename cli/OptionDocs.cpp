/*
 * Generates the manual page's OPTIONS section and the bash completion script from the option and
 * command tables, in English, since nothing here goes through tr. roff escapes text for man(7) and
 * puts argument names in italics. manualTag picks the macro for an option's heading.
 * bashCompletion puts together a fixed script skeleton with parts taken from the tables: the
 * command names, each command's long option names from longNames, and the case branches for option
 * arguments from argumentCases.
 */
#include "OptionDocs.h"

#include "OptionTable.h"

#include <algorithm>
#include <cctype>

namespace mirovant::cli {
namespace {

// Text as man(7) shows it: a backslash as \e, a hyphen as \- (not a dash), the names of
// arguments (FILE, OUTPUT) in italics, and each sentence on a line of its own.
std::string roff(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        static constexpr std::string_view kArguments[] = {"FILE", "OUTPUT", "PICTURE", "TEXT"};
        // An argument name is set in italics only as a whole word. "FILE" inside "FILES" or
        // "PROFILE" is left alone, because the character before or after it is alphanumeric.
        const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
        const auto argument =
            std::find_if(std::begin(kArguments), std::end(kArguments), [&](auto a) {
                const std::size_t end = at + a.size();
                return wordStart && text.substr(at, a.size()) == a &&
                       (end == text.size() || !std::isalnum(static_cast<unsigned char>(text[end])));
            });
        if (argument != std::end(kArguments)) {
            out += "\\fI" + std::string(*argument) + "\\fR";
            at += argument->size();
            continue;
        }
        const char c = text[at++];
        // A space right after a period becomes a line break, so each sentence starts a new source
        // line as man(7) expects.
        if (c == ' ' && at >= 2 && text[at - 2] == '.')
            out += '\n';
        else
            out += c == '\\' ? "\\e" : c == '-' ? "\\-" : std::string(1, c);
    }
    return out;
}

// .BR alternates bold and roman, so "-f" and "--force" are bold and ", " is roman. A Words
// argument (its literal values) is written in roman, and any other argument name in italics
// through .BI. Argument names are not passed through roff.
std::string manualTag(const OptionRow& option) {
    const std::string name = roff(option.longName);
    if (option.shortName != 0)
        return ".BR " + roff(std::string{'-', option.shortName}) + " \", \" " + name;
    if (option.argument == Argument::Words)
        return ".BR " + name + " \" " + option.argumentName + "\"";
    if (option.argumentName != nullptr) return ".BI " + name + " \" " + option.argumentName + "\"";
    return ".B " + name;
}

// The long names a command's options complete to, blank-separated.
std::string longNames(unsigned bit) {
    std::string names;
    for (const OptionRow& option : optionTable())
        if ((option.commands & bit) != 0)
            names += (names.empty() ? "" : " ") + std::string(option.longName);
    return names;
}

// The case branches that complete an option's argument.
std::string argumentCases() {
    std::string text, files;
    for (const OptionRow& option : optionTable()) {
        const std::string name(option.longName);
        if (option.argument == Argument::Text)
            text += "            " + name + ") return ;; # any text: nothing to offer\n";
        if (option.argument == Argument::File) files += (files.empty() ? "" : " | ") + name;
        if (option.argument == Argument::Words)
            text += "            " + name + ")\n                COMPREPLY=($(compgen -W '" +
                    std::string(option.words) + "' -- \"$cur\"))\n                return\n" +
                    "                ;;\n";
    }
    // The file branch is added once, after the loop, because it collects every file option's name,
    // joined by " | ".
    if (!files.empty())
        text += "            " + files + ")\n                _filedir\n                return\n" +
                "                ;;\n";
    return text;
}

} // namespace

std::string manualOptions() {
    std::string text = ".SH OPTIONS\n";
    for (const OptionRow& option : optionTable()) {
        text +=
            ".TP\n" + manualTag(option) + "\n" + roff(scopePrefix(option) + option.help) + ".\n";
        if (option.details != nullptr) text += roff(option.details) + "\n";
    }
    return text;
}

std::string bashCompletion() {
    std::string commands, names;
    for (const CommandRow& command : commandTable()) {
        names += (names.empty() ? "" : " | ") + std::string(command.name);
        commands += "            " + std::string(command.name) + ") options=\"" +
                    longNames(command.bit) + "\" ;;\n";
    }
    // With -s, _init_completion splits "--opt=value" and sets $split, so the argument branches can
    // return before options or file names are offered.
    return "# bash completion for mirovant-cli: its commands, each command's options, the values "
           "of\n"
           "# --format and file names everywhere else. Made from the tool's option table\n"
           "# (cli/OptionTable.cpp) by scripts/update-option-docs.sh; a test keeps them the same.\n"
           "\n"
           "_mirovant_cli() {\n"
           "    local cur prev words cword split\n"
           "    _init_completion -s || return\n"
           "\n"
           "    # The command is the first word that names one; after \"--\" every word is a file "
           "name.\n"
           "    local i command=\"\" files_only=\"\"\n"
           "    for ((i = 1; i < cword; i++)); do\n"
           "        case ${words[i]} in\n"
           "            --) files_only=1 ;;\n"
           "            " +
           names +
           ") [[ -z $command ]] && command=${words[i]} ;;\n"
           "        esac\n"
           "    done\n"
           "\n"
           "    if [[ -z $files_only ]]; then\n"
           "        case $prev in\n" +
           argumentCases() +
           "        esac\n"
           "        $split && return\n"
           "    fi\n"
           "\n"
           "    if [[ -z $command ]]; then\n"
           "        if [[ $cur == -* ]]; then\n"
           "            COMPREPLY=($(compgen -W '" +
           longNames(kBeforeCommand) +
           "' -- \"$cur\"))\n"
           "        else\n"
           "            COMPREPLY=($(compgen -W '" +
           [] {
               // Every command name, in table order, offered while no command has been typed yet.
               std::string all;
               for (const CommandRow& command : commandTable())
                   all += (all.empty() ? "" : " ") + std::string(command.name);
               return all;
           }() +
           "' -- \"$cur\"))\n"
           "        fi\n"
           "        return\n"
           "    fi\n"
           "\n"
           "    if [[ -z $files_only && $cur == -* ]]; then\n"
           "        local options=\"\"\n"
           "        case $command in\n" +
           commands +
           "        esac\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    _filedir\n"
           "} &&\n"
           "    complete -F _mirovant_cli mirovant-cli\n"
           "\n"
           "# ex: filetype=sh\n";
}

} // namespace mirovant::cli
