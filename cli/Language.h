#pragma once
// The tool's language: English as written in the code, or the user's language when the locale
// asks for it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and a catalogue has it (Polish, po/pl.po),
// through gettext.

#include <initializer_list>
#include <string>
#include <string_view>

namespace mirovant::cli {

// Takes the locale from the environment and opens the tool's catalogues: beside the program
// (../share/locale from its folder, as installed and as built), else the install prefix's.
void startLanguage();

// The text in the user's language; the English itself when there is no translation.
const char* tr(const char* english);

// The same with each %s replaced by the next value, in order.
std::string tr(const char* english, std::initializer_list<std::string_view> values);

// The singular or the plural form that suits n in the user's language (Polish has three), with
// each %s replaced by the next value.
std::string trn(const char* singular, const char* plural, unsigned long n,
                std::initializer_list<std::string_view> values);

// Marks a text for the catalogue where it is defined; tr() translates it where it is shown.
constexpr const char* N_(const char* english) {
    return english;
}

} // namespace mirovant::cli
