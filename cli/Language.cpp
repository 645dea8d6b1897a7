/*
 * Sets up gettext for the tool and offers the translating helpers. startLanguage has to run first:
 * it takes the locale from the environment and binds the catalogue folder. That folder is
 * share/locale beside the program's own folder, found through /proc/self/exe, and otherwise the
 * compiled-in MIROVANT_LOCALEDIR. The tr and trn overloads that take values put them in place of
 * each %s through filledIn.
 */
#include "Language.h"

#include <clocale>
#include <filesystem>
#include <libintl.h>
#include <system_error>

#ifndef MIROVANT_LOCALEDIR
#define MIROVANT_LOCALEDIR "/usr/local/share/locale"
#endif

namespace mirovant::cli {

namespace {

constexpr const char* kDomain = "mirovant-cli";

std::string catalogueFolder() {
    std::error_code error;
    // The error_code form does not throw. Where /proc/self/exe cannot be read, the compiled-in
    // folder is used.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Goes up from the program's folder: /opt/m/bin/mirovant-cli gives /opt/m/share/locale.
        const auto beside = program.parent_path().parent_path() / "share" / "locale";
        if (std::filesystem::is_directory(beside, error)) return beside.string();
    }
    return MIROVANT_LOCALEDIR;
}

} // namespace

void startLanguage() {
    std::setlocale(LC_ALL, "");
    // Numbers and sorting stay as the tool writes them; only the words change.
    std::setlocale(LC_NUMERIC, "C");
    bindtextdomain(kDomain, catalogueFolder().c_str());
    bind_textdomain_codeset(kDomain, "UTF-8");
    textdomain(kDomain);
}

const char* tr(const char* english) {
    return dgettext(kDomain, english);
}

namespace {

// Replaces each "%s" with the next value, in order. Once the values run out, any further "%s"
// stays as written, and values left over are ignored. Any other '%' is copied unchanged.
std::string filledIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string text;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
            next != values.end()) {
            text += *next++;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

} // namespace

std::string tr(const char* english, std::initializer_list<std::string_view> values) {
    return filledIn(tr(english), values);
}

std::string trn(const char* singular, const char* plural, unsigned long n,
                std::initializer_list<std::string_view> values) {
    // dngettext picks the form that the catalogue's plural rule gives for n. Without a translation
    // it returns singular for n == 1 and plural otherwise.
    return filledIn(dngettext(kDomain, singular, plural, n), values);
}

} // namespace mirovant::cli
