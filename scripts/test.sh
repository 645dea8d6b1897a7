#!/usr/bin/env bash
# Builds and runs every test: the normal build, the core and command-line tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzzer, and the page in a
# headless browser.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "== format"
bash scripts/check-format.sh

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DMIROVANT_BENCH=ON \
    >/dev/null
cmake --build build -j "$jobs"

echo "== sanitizer build (core, command-line tool)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIROVANT_SANITIZE=ON \
    -DMIROVANT_UI=OFF -DMIROVANT_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"

if [ -f fuzz/CMakeLists.txt ]; then
    echo "== fuzzers (short run)"
    bash scripts/fuzz.sh short
fi

echo "== sanitizer tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")

echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs")

# The page in Debian's chromium and Firefox, headless, driven by playwright-core (npm, pinned by
# the lockfile); the files it hands out are checked with the tool built above.
echo "== page in the browser"
page=$(bash scripts/web.sh | tail -n 1)
npm ci --no-audit --no-fund --loglevel=error >/dev/null
MIROVANT_PAGE=$page MIROVANT_CLI=$PWD/build/cli/mirovant-cli node --test tests/web/
