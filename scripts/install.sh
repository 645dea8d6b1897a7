#!/usr/bin/env bash
# Installs a build under PREFIX (cmake --install, DESTDIR honoured) and records in the build
# folder, beside cmake's install_manifest.txt, the folders this install created: make uninstall
# removes those it leaves empty, and never a folder that was there before.
# Usage: install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2
root=${DESTDIR:-}
record="$build/install_folders.txt"

# The folders the install needs are those of a trial install into an empty folder.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >/dev/null
new=$(cd "$stage" && find . -mindepth 1 -type d | sed 's|^\.||' | while read -r dir; do
    [ -d "$root$dir" ] || echo "$dir"
done)

cmake --install "$build" --prefix "$prefix"
# An install over an earlier one keeps the folders that one created.
{ [ ! -f "$record" ] || cat "$record"; [ -z "$new" ] || echo "$new"; } | LC_ALL=C sort -u >"$record.new"
mv "$record.new" "$record"
