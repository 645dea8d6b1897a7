#!/usr/bin/env bash
# Builds the page: the core in WebAssembly (emscripten, through emcmake) with zlib and libspng
# compiled from Debian's source packages, put together into one HTML file. The last line
# printed is the page's path.
#   scripts/web.sh [build folder]   (default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web}
jobs=${JOBS:-2}
# Debian's emscripten runs its JavaScript optimiser on Debian's acorn, which node finds here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The same source versions the native build links (the installed -dev packages), fetched once.
sources=$build/src
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mkdir -p "$sources"
fetch() { # source package, -dev package, folder glob
    local version
    version=$(dpkg-query -W -f='${source:Version}' "$2")
    local stamp="$sources/.$1-$version"
    if [ ! -f "$stamp" ]; then
        rm -rf "${sources:?}/$1"-* "${sources:?}/$1"_*
        # A security update's source may be missing from the mirror: then the release's own.
        (cd "$sources" && { apt-get source -qq "$1=$version" || apt-get source -qq "$1/$release"; } \
            >/dev/null 2>apt-source.log) || { cat "$sources/apt-source.log"; exit 1; }
        touch "$stamp"
    fi
    # shellcheck disable=SC2086
    ls -d "$sources"/$3 | head -n 1
}
zlib=$(fetch zlib zlib1g-dev 'zlib-*/')
spng=$(fetch libspng libspng-dev 'libspng-*/')

if [ ! -f "$build/build.ninja" ]; then
    emcmake cmake -S web -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DMIROVANT_ZLIB_SOURCE="$(realpath "$zlib")" -DMIROVANT_SPNG_SOURCE="$(realpath "$spng")" \
        >/dev/null
fi
cmake --build "$build" -j "$jobs" >/dev/null
realpath "$build/mirovant.html"
