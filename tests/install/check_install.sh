#!/usr/bin/env bash
# Installs the build into a temporary folder (DESTDIR) and checks that every file is in place,
# the manual page formats and the desktop entry is valid.
# Usage: check_install.sh BUILD_DIR WITH_UI(ON|OFF)
set -euo pipefail
build=$1
with_ui=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"

want=(bin/mirovant-cli share/man/man1/mirovant-cli.1)
if [ "$with_ui" = ON ]; then
    want+=(bin/mirovant share/applications/mirovant.desktop
           share/icons/hicolor/64x64/apps/mirovant.png)
fi
for f in "${want[@]}"; do
    [ -f "$usr/$f" ] || { echo "missing after install: $f"; exit 1; }
done
[ -x "$usr/bin/mirovant-cli" ] || { echo "mirovant-cli is not executable"; exit 1; }
"$usr/bin/mirovant-cli" --version | grep -q '^mirovant-cli '

# The icon folder must name the picture's real size (PNG: width and height at bytes 16..23).
if [ "$with_ui" = ON ]; then
    size=$(od -An -tu1 -j16 -N8 "$usr/share/icons/hicolor/64x64/apps/mirovant.png" | tr -s ' ')
    [ "$size" = " 0 0 0 64 0 0 0 64" ] || { echo "icon is not 64x64: $size"; exit 1; }
fi

if command -v groff >/dev/null; then
    warnings=$(groff -k -man -Tutf8 -ww -z "$usr/share/man/man1/mirovant-cli.1" 2>&1)
    [ -z "$warnings" ] || { echo "manual page: $warnings"; exit 1; }
fi

[ "$with_ui" = ON ] || exit 0
if ! command -v desktop-file-validate >/dev/null; then
    echo "desktop-file-validate is missing (package desktop-file-utils): entry not validated"
    exit 77
fi
desktop-file-validate "$usr/share/applications/mirovant.desktop"
