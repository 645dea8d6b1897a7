#!/usr/bin/env bash
# Installs the build into a temporary folder (DESTDIR) as make install does, twice, and checks
# that every file is in place, the manual pages format, the desktop entry and AppStream metadata
# are valid, the icons have the sizes their folders name, the bash completion answers, and that
# the uninstall step removes every installed file and every folder the install made, but no
# folder that was there before.
# Usage: check_install.sh BUILD_DIR WITH_UI(ON|OFF)
set -euo pipefail
build=$1
with_ui=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=work_folder.sh
source "$here/work_folder.sh"
new_work_folder "$build"
root=$work
manifest="$build/install_manifest.txt"

usr="$root/usr"
# Already there: an empty folder the install uses and one that holds another program's file.
mkdir -p "$usr/share/man/man1" "$usr/share/applications"
touch "$usr/share/applications/other.desktop"
before=$(printf '%s\n' . ./usr ./usr/share ./usr/share/man ./usr/share/man/man1 \
    ./usr/share/applications ./usr/share/applications/other.desktop)
# A second install over the first, as make install run again.
for _ in 1 2; do
    DESTDIR="$root" bash "$here/../../scripts/install.sh" "$build" /usr >/dev/null
done
id=org.example.Mirovant

want=(bin/mirovant-cli share/man/man1/mirovant-cli.1.gz
      share/bash-completion/completions/mirovant-cli share/locale/pl/LC_MESSAGES/mirovant-cli.mo)
if [ "$with_ui" = ON ]; then
    want+=(bin/mirovant share/man/man1/mirovant.1.gz share/applications/$id.desktop
           share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg)
    for size in 16 32 48 64 128 256; do
        want+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
    done
fi
for f in "${want[@]}"; do
    [ -f "$usr/$f" ] || { echo "missing after install: $f"; exit 1; }
done
# Nothing beyond that list.
extra=$(cd "$usr" && find . -type f ! -name other.desktop | sed 's|^\./||' | sort |
    comm -23 - <(printf '%s\n' "${want[@]}" | sort))
[ -z "$extra" ] || { echo "installed but not expected: $extra"; exit 1; }

[ -x "$usr/bin/mirovant-cli" ] || { echo "mirovant-cli is not executable"; exit 1; }
# (Outputs are taken whole before grep -q looks at them: grep stops at the first match, and
# under pipefail the writer it leaves would fail the line.)
grep -q '^mirovant-cli ' <<<"$("$usr/bin/mirovant-cli" --version)"
# The installed tool finds its installed catalogue (where the Polish locale exists).
if grep -qix 'pl_PL\.utf-\?8' <<<"$(locale -a 2>/dev/null)"; then
    grep -q '^mirovant-cli ukrywa' <<<"$(LANG=pl_PL.UTF-8 LANGUAGE= LC_ALL= "$usr/bin/mirovant-cli" --help)" ||
        { echo "the installed tool does not speak Polish"; exit 1; }
fi

# Each icon folder names the picture's real size (PNG: width and height at bytes 16..23).
if [ "$with_ui" = ON ]; then
    for size in 16 32 48 64 128 256; do
        png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
        got=$(od -An -tu4 --endian=big -j16 -N8 "$png" | tr -s ' ')
        [ "$got" = " $size $size" ] || { echo "icon for ${size}x${size} is$got"; exit 1; }
    done
fi

if command -v groff >/dev/null; then
    for page in "$usr"/share/man/man1/*.1.gz; do
        warnings=$(zcat "$page" | groff -k -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || { echo "manual page $(basename "$page"): $warnings"; exit 1; }
    done
fi
# apropos finds a page by the words of its NAME line, as man-db's indexer reads it.
if command -v lexgrog >/dev/null; then
    for page in "$usr"/share/man/man1/*.1.gz; do
        grep -qw steganography <<<"$(lexgrog "$page")" ||
            { echo "apropos steganography would not find $(basename "$page"): $(lexgrog "$page")"; exit 1; }
    done
fi

skipped=""
bash "$here/check_completion.sh" "$usr/share/bash-completion/completions/mirovant-cli" || {
    status=$?
    [ "$status" -eq 77 ] || exit "$status"
    skipped=1
}

if [ "$with_ui" = ON ]; then
    missing=()
    command -v desktop-file-validate >/dev/null || missing+=(desktop-file-utils)
    command -v appstreamcli >/dev/null || missing+=(appstream)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "validators missing (packages ${missing[*]}): desktop entry and metadata not validated"
        skipped=1
    else
        # desktop-file-validate prints hints as well as errors; a valid entry prints nothing.
        out=$(desktop-file-validate "$usr/share/applications/$id.desktop" 2>&1) || true
        [ -z "$out" ] || { echo "desktop-file-validate: $out"; exit 1; }
        appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml"
    fi
    # The metadata names the entry and the entry names the icon, all by the same id.
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
        "$usr/share/metainfo/$id.metainfo.xml"
    grep -qx "Icon=$id" "$usr/share/applications/$id.desktop"
fi

# The uninstall step removes every file listed and the folders the install made; nothing else.
DESTDIR="$root" cmake -DMANIFEST="$manifest" -DFOLDERS="$build/install_folders.txt" \
    -P "$here/../../cmake/UninstallFiles.cmake" >/dev/null
left=$(cd "$root" && find . | LC_ALL=C sort)
[ "$left" = "$(LC_ALL=C sort <<<"$before")" ] ||
    { echo "after uninstall, other than before:"; diff <(LC_ALL=C sort <<<"$before") - <<<"$left"; exit 1; }
[ -z "$skipped" ] || exit 77
