#!/usr/bin/env bash
# Asks the bash completion for mirovant-cli what it offers at the end of a command line, the way
# bash calls it, and compares that with what a user should be offered.
# Usage: check_completion.sh COMPLETION_FILE
set -uo pipefail
file=$1
library=/usr/share/bash-completion/bash_completion
if [ ! -f "$library" ]; then
    echo "bash-completion is missing (package bash-completion): completion not checked"
    exit 77
fi
# shellcheck disable=SC1090
source "$library"
source "$file" || { echo "$file does not load"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch photo.bmp photo.png notes.txt -- -odd.bmp

failures=0
# offers LINE EXPECTED: LINE as typed (words split as bash splits them, on blanks and "=").
offers() {
    local line=$1 want=$2
    COMP_LINE=$line
    COMP_POINT=${#line}
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _mirovant_cli mirovant-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')
    if [ "${got% }" != "$want" ]; then
        echo "completing '$line': got '${got% }', want '$want'"
        failures=$((failures + 1))
    fi
}

offers "mirovant-cli " "capacity decode encode"
offers "mirovant-cli en" "encode"
offers "mirovant-cli -" "--help --version"
offers "mirovant-cli capacity -" "-- --encrypted --help --quiet --version"
offers "mirovant-cli decode photo.bmp --" \
    "-- --ask-passphrase --help --passphrase-file --quiet --raw --version"
offers "mirovant-cli encode photo.bmp out.bmp --" \
    "-- --ask-passphrase --force --format --help --no-clobber --passphrase-file --quiet --raw --text --text-file --version"
offers "mirovant-cli encode photo.bmp out.bmp --no" "--no-clobber"
offers "mirovant-cli decode photo.bmp --passphrase-file n" "notes.txt"
offers "mirovant-cli encode photo.bmp out.bmp --format " "bmp png"
offers "mirovant-cli encode photo.bmp out.bmp --format=p" "png"
offers "mirovant-cli encode photo.bmp out.bmp --text " ""
offers "mirovant-cli encode photo.bmp out.bmp --text-file n" "notes.txt"
offers "mirovant-cli decode ph" "photo.bmp photo.png"
offers "mirovant-cli capacity photo.bmp n" "notes.txt"
offers "mirovant-cli decode -- -o" "-odd.bmp"
offers "mirovant-cli decode -- --text " "-odd.bmp notes.txt photo.bmp photo.png"
[ "$failures" -eq 0 ]
