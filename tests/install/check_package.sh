#!/usr/bin/env bash
# Builds the Debian package from a build folder (cpack) and checks its name, its control
# fields, that it holds exactly the installed files with Debian's owners and modes, that its
# programs are stripped, and that lintian finds no error in it.
# Usage: check_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (package dpkg-dev): not checked"; exit 77; }
done
# shellcheck source=work_folder.sh
source "$(dirname "$0")/work_folder.sh"
new_work_folder "$build"

arch=$(dpkg --print-architecture)
cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb="$work/mirovant_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "no package named $(basename "$deb"); made:"; ls "$work"; exit 1; }

failures=0
fail() { echo "$*"; failures=$((failures + 1)); }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = mirovant ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "Zespół Mirovant <team@example.org>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = graphics ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
description=$(field Description)
[ "$(head -n1 <<<"$description")" = "hide a text in a BMP picture and read it back" ] ||
    fail "Description synopsis: $(head -n1 <<<"$description")"
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "Description has no long part"
# Dependencies come from the binaries: the C++ runtime, Qt's widgets, and the platform plugins.
depends=$(field Depends)
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for need in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
    grep -qxF "$need" <<<"$names" || fail "Depends lacks $need: $depends"
done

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
for program in mirovant mirovant-cli; do
    file -b "$work/root/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
"$work/root/usr/bin/mirovant-cli" --version | grep -qx "mirovant-cli $version" ||
    fail "the packaged tool reports another version"

if command -v lintian >/dev/null; then
    # Every tag is shown; errors fail the test. (lintian says on standard error that it runs
    # as root, which it does in CI.)
    report=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null) || true
    [ -z "$report" ] || echo "$report"
    ! grep -q '^E: ' <<<"$report" || fail "lintian reports errors"
else
    echo "lintian is missing: the package is not linted"
fi
[ "$failures" -eq 0 ]
