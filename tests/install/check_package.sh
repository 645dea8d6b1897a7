#!/usr/bin/env bash
# Builds the Debian packages from debian/ as make package does (scripts/package.sh, in a copy of
# the tree) and checks them: exactly mirovant and mirovant-dbgsym, named for the project's
# version and release day; the control fields; that mirovant holds exactly the installed files
# with Debian's owners and modes, its programs stripped, hardened (PIE, bindnow) and their debug
# symbols in mirovant-dbgsym; that the autopkgtest passes on them; and that lintian -I -E
# --pedantic on the .changes reports no error and no warning. The tests are left out of this
# build (nocheck): make test runs them itself.
# Usage: check_package.sh SOURCE_DIR VERSION RELEASE_DATE
set -euo pipefail
source_dir=$1
version=$2
release_date=$3
for tool in dpkg-buildpackage dh readelf; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh): not checked"; exit 77; }
done
dpkg-checkbuilddeps "$source_dir/debian/control" ||
    { echo "build dependencies missing (apt-get build-dep ./): not checked"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" bash "$source_dir/scripts/package.sh" "$work" >/dev/null
arch=$(dpkg --print-architecture)
deb="$work/mirovant_${version}_${arch}.deb"
dbgsym="$work/mirovant-dbgsym_${version}_${arch}.deb"
changes="$work/mirovant_${version}_${arch}.changes"

failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

made=$(cd "$work" && ls -- *.deb *.changes *.buildinfo | LC_ALL=C sort)
want_made=$(printf '%s\n' "$(basename "$dbgsym")" "$(basename "$deb")" \
    "mirovant_${version}_${arch}.buildinfo" "$(basename "$changes")" | LC_ALL=C sort)
[ "$made" = "$want_made" ] || { echo "made: $made"; echo "want: $want_made"; exit 1; }
day=$(date -u -d "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Date)" +%F)
[ "$day" = "$release_date" ] || fail "debian/changelog is dated $day, the release $release_date"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = mirovant ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
# Found by what people search for, in English and in Polish.
description=$(field Description)
for word in BMP PNG steganography steganografia; do
    grep -qw "$word" <<<"$description" || fail "Description lacks $word"
done
for word in BMP PNG steganography; do
    grep -qw "$word" <<<"$(head -n1 <<<"$description")" || fail "Description synopsis lacks $word"
done
# Dependencies come from the binaries: the C++ runtime, Qt's widgets, and the platform plugins.
depends=$(field Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for need in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 libspng0 libsodium23 qt6-qpa-plugins; do
    grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done
[ "$(field Recommends)" = qt6-translations-l10n ] || fail "Recommends: $(field Recommends)"

id=org.example.Mirovant
want="./usr/bin/mirovant 0755
./usr/bin/mirovant-cli 0755
./usr/share/applications/$id.desktop 0644
./usr/share/bash-completion/completions/mirovant-cli 0644
./usr/share/doc/mirovant/changelog.gz 0644
./usr/share/doc/mirovant/copyright 0644
./usr/share/icons/hicolor/128x128/apps/$id.png 0644
./usr/share/icons/hicolor/16x16/apps/$id.png 0644
./usr/share/icons/hicolor/256x256/apps/$id.png 0644
./usr/share/icons/hicolor/32x32/apps/$id.png 0644
./usr/share/icons/hicolor/48x48/apps/$id.png 0644
./usr/share/icons/hicolor/64x64/apps/$id.png 0644
./usr/share/icons/hicolor/scalable/apps/$id.svg 0644
./usr/share/locale/pl/LC_MESSAGES/mirovant-cli.mo 0644
./usr/share/man/man1/mirovant-cli.1.gz 0644
./usr/share/man/man1/mirovant.1.gz 0644
./usr/share/metainfo/$id.metainfo.xml 0644"
# dpkg-deb --contents: mode, owner/group, size, date, time, path.
listing=$(dpkg-deb --contents "$deb")
got=$(awk '$1 ~ /^-/ {print $6}' <<<"$listing" | LC_ALL=C sort)
[ "$got" = "$(cut -d' ' -f1 <<<"$want" | LC_ALL=C sort)" ] ||
    fail "files differ from the expected list:"$'\n'"$(diff <(cut -d' ' -f1 <<<"$want" | LC_ALL=C sort) <(echo "$got"))"
while read -r mode owner _ _ _ path; do
    [ "$owner" = root/root ] || fail "$path is owned by $owner"
    if [[ $mode == d* ]]; then
        [ "$mode" = drwxr-xr-x ] || fail "folder $path has mode $mode"
    else
        expected=$(awk -v p="$path" '$1 == p {print $2}' <<<"$want")
        case $expected in
            0755) [ "$mode" = -rwxr-xr-x ] || fail "$path has mode $mode" ;;
            0644) [ "$mode" = -rw-r--r-- ] || fail "$path has mode $mode" ;;
        esac
    fi
done <<<"$listing"

dpkg-deb --extract "$deb" "$work/root"
dpkg-deb --extract "$dbgsym" "$work/dbgsym"
for program in mirovant mirovant-cli; do
    binary="$work/root/usr/bin/$program"
    # (Outputs are taken whole before grep -q looks at them: grep stops at the first match, and
    # under pipefail the writer it leaves would fail the line.)
    grep -q ', stripped' <<<"$(file -b "$binary")" || fail "$program is not stripped"
    grep -q 'Type: *DYN' <<<"$(readelf -h "$binary")" || fail "$program is not position-independent"
    grep -q 'FLAGS_1.*NOW' <<<"$(readelf -d "$binary")" || fail "$program is not linked with bindnow"
    build_id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
    debug="$work/dbgsym/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
    [ -f "$debug" ] || fail "no debug symbols for $program ($build_id) in mirovant-dbgsym"
done
grep -qx "mirovant-cli $version" <<<"$("$work/root/usr/bin/mirovant-cli" --version)" ||
    fail "the packaged tool reports another version than $version"
# The autopkgtest, on the programs as packaged (unpacked, not installed): like autopkgtest
# without allow-stderr, anything on standard error fails it.
mkdir "$work/smoke"
if command -v inotifywait >/dev/null; then
    PATH="$work/root/usr/bin:$PATH" AUTOPKGTEST_TMP="$work/smoke" \
        bash "$source_dir/debian/tests/smoke" >/dev/null 2>"$work/smoke.err" || fail "debian/tests/smoke failed"
    [ ! -s "$work/smoke.err" ] || fail "debian/tests/smoke wrote to standard error: $(cat "$work/smoke.err")"
else
    echo "inotifywait is missing (package inotify-tools): debian/tests/smoke not run"
fi

if command -v lintian >/dev/null; then
    # Every tag is shown; an error or a warning fails. (lintian says on standard error that it
    # runs as root, which it does in CI.)
    report=$(lintian -I -E --pedantic --tag-display-limit 0 "$changes" 2>/dev/null) || true
    [ -z "$report" ] || echo "$report"
    ! grep -q '^[EW]: ' <<<"$report" || fail "lintian reports errors or warnings"
else
    echo "lintian is missing: the packages are not linted"
fi
[ "$failures" -eq 0 ]
