#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian's packages. Quiet when all is
# present; run as root (or with sudo available) on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."

# What building the program and its package and running its tests need is Build-Depends in
# debian/control (apt-get build-dep installs it); these are the tools for the rest of the tests,
# the benchmarks, the fuzzers, the pictures and the package checks.
packages=(
    build-essential dpkg-dev
    libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    xvfb xdotool x11-apps imagemagick openbox fonts-wine fonts-liberation2 fonts-dejavu-core
    tesseract-ocr tesseract-ocr-pol
    clang-format git
    locales
    lintian librsvg2-bin file acl attr inotify-tools
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
build_deps_met=1
dpkg-checkbuilddeps debian/control >/dev/null 2>&1 || build_deps_met=""
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ] || [ -z "$build_deps_met" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt=($sudo apt-get -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends)
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        "${apt[@]}" install "${missing[@]}" >/dev/null
    fi
    if ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
        echo "Installing the build dependencies of debian/control"
        "${apt[@]}" build-dep ./ >/dev/null
    fi
fi

# The Polish locale the tool's tests speak in, made only when missing.
if ! locale -a 2>/dev/null | grep -qix 'pl_PL\.utf-\?8'; then
    echo "Making the pl_PL.UTF-8 locale"
    $sudo localedef -i pl_PL -f UTF-8 pl_PL.UTF-8
fi

# The page in the browser: emscripten builds the core to WebAssembly, chromium and firefox-esr run
# the page's tests headless (driven by playwright-core from npm, see package.json). zlib and libspng are
# built for the page from Debian's source packages, which need a deb-src entry beside the deb
# one (same URIs, suites and key), added once.
web_packages=(emscripten chromium firefox-esr dpkg-dev)
command -v node >/dev/null || web_packages+=(nodejs)
command -v npm >/dev/null || web_packages+=(npm)
web_missing=()
for p in "${web_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || web_missing+=("$p")
done
sources=/etc/apt/sources.list.d/debian.sources
web_sources=/etc/apt/sources.list.d/mirovant-deb-src.sources
need_update=""
if [ -f "$sources" ] && ! grep -q '^Types:.*deb-src' "$sources" "$web_sources" 2>/dev/null; then
    echo "Adding the deb-src entry for Debian's source packages"
    sed -e 's/^Types:.*/Types: deb-src/' "$sources" | $sudo tee "$web_sources" >/dev/null
    need_update=1
fi
if [ ${#web_missing[@]} -gt 0 ] || [ -n "$need_update" ]; then
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
fi
if [ ${#web_missing[@]} -gt 0 ]; then
    echo "Installing: ${web_missing[*]}"
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
        "${web_missing[@]}" >/dev/null
fi
