#!/usr/bin/env bash
# Builds the Debian packages from debian/ as a distribution builds them: in a copy of the
# source tree (the files git knows, with their changes not yet committed) in
# OUT/mirovant-VERSION, with dpkg-buildpackage -us -uc -b, which leaves the packages, the
# .buildinfo and the .changes in OUT. DEB_BUILD_OPTIONS passes on (nocheck: no tests;
# parallel=N: N jobs, JOBS or 2 when unset). The build log is OUT/build.log.
# Usage: package.sh OUT
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
tree="$out/mirovant-$version"

rm -rf "$tree" "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo
mkdir "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Files deleted but not yet committed are listed too: --ignore-failed-read skips them.
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_dir" --null --files-from=- --ignore-failed-read -cf - 2>/dev/null |
        tar -C "$tree" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude='./*.deb' -cf - . | tar -C "$tree" -xf -
fi

options=${DEB_BUILD_OPTIONS:-}
[[ $options == *parallel=* ]] || options="$options parallel=${JOBS:-2}"
(cd "$tree" && DEB_BUILD_OPTIONS="${options# }" dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 ||
    { tail -n 60 "$out/build.log"; echo "dpkg-buildpackage failed: $out/build.log"; exit 1; } >&2
rm -rf "$tree"
ls "$out"/*.deb
