#!/usr/bin/env bash
# Installs the build into a temporary folder (DESTDIR) and checks that every file is in place,
# the manual pages format, the desktop entry and AppStream metadata are valid, the icons have
# the sizes their folders name, the bash completion answers, and that the uninstall step removes
# every installed file again.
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

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"
id=org.example.Mirovant

want=(bin/mirovant-cli share/man/man1/mirovant-cli.1.gz
      share/bash-completion/completions/mirovant-cli share/locale/pl/LC_MESSAGES/mirovant-cli.mo
      share/doc/mirovant/copyright share/doc/mirovant/changelog.gz)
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
extra=$(cd "$usr" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${want[@]}" | sort))
[ -z "$extra" ] || { echo "installed but not expected: $extra"; exit 1; }

[ -x "$usr/bin/mirovant-cli" ] || { echo "mirovant-cli is not executable"; exit 1; }
"$usr/bin/mirovant-cli" --version | grep -q '^mirovant-cli '
# The installed tool finds its installed catalogue (where the Polish locale exists).
if locale -a 2>/dev/null | grep -qix 'pl_PL\.utf-\?8'; then
    LANG=pl_PL.UTF-8 LANGUAGE= LC_ALL= "$usr/bin/mirovant-cli" --help | grep -q '^mirovant-cli ukrywa' ||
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

# The uninstall step removes every file listed and the project's own folder; nothing else.
DESTDIR="$root" cmake -DMANIFEST="$manifest" -P "$here/../../cmake/UninstallFiles.cmake" >/dev/null
left=$(cd "$root" && find . -type f -o -type l)
[ -z "$left" ] || { echo "left after uninstall: $left"; exit 1; }
[ ! -e "$usr/share/doc/mirovant" ] || { echo "share/doc/mirovant left after uninstall"; exit 1; }
[ -z "$skipped" ] || exit 77
