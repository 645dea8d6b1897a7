#!/usr/bin/env bash
# Fails when a text the tool marks for translation (tr, trn, N_) has no entry in a catalogue
# (po/LANG.po): a user of that language would otherwise see it in English.
set -euo pipefail
cd "$(dirname "$0")/.."
template=$(mktemp --suffix=.pot)
trap 'rm -f "$template"' EXIT
xgettext --from-code=UTF-8 --language=C++ --keyword=tr --keyword=trn:1,2 --keyword=N_ --omit-header \
    --output="$template" cli/*.cpp cli/*.h
status=0
for catalogue in po/*.po; do
    # Texts translated at run time from a variable are in the catalogue but not in the template:
    # only texts missing from the catalogue fail.
    if ! msgcmp "$catalogue" "$template" >/dev/null 2>&1; then
        echo "$catalogue lacks texts the tool shows:" >&2
        msgmerge --quiet --no-fuzzy-matching "$catalogue" "$template" --output-file=- 2>/dev/null |
            msgattrib --untranslated --no-obsolete --no-wrap | grep -A1 '^#:' >&2 || true
        status=1
    fi
done
exit $status
