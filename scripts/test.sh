#!/usr/bin/env bash
# Builds and runs every test: the normal build, the core and command-line tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzzer.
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
cd build && ctest --output-on-failure -j "$jobs"
