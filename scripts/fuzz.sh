#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for a bounded time. A crash makes the script exit non-zero; the
# crashing input is kept in build-fuzz/artifacts.
#   scripts/fuzz.sh short   about 20 s per target (part of every test run)
#   scripts/fuzz.sh long    10 minutes per target
# FUZZ_SECONDS overrides the time per target. The corpus lives in build-fuzz/corpus (never
# committed); it is seeded from the example BMP files beside the project and from small
# generated pictures.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-short}
case "$mode" in
short) seconds=20 ;;
long) seconds=600 ;;
*) echo "usage: $0 short|long" >&2; exit 2 ;;
esac
seconds=${FUZZ_SECONDS:-$seconds}
jobs=${JOBS:-2}
cxx=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$cxx" ]; then
    echo "fuzz: clang++ not found" >&2
    exit 1
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DMIROVANT_FUZZ=ON -DMIROVANT_UI=OFF -DMIROVANT_BENCH=OFF >/dev/null
targets=(bmp_decode_fuzz bmp_extract_fuzz png_fuzz png_splice_fuzz)
cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" bmp_fuzz_seeds

seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds" build-fuzz/artifacts
suite=../shared/bmp/bmpsuite
if [ -d "$suite" ]; then
    cp "$suite"/*/*.bmp "$seeds"/
fi
build-fuzz/fuzz/bmp_fuzz_seeds "$seeds"
# The PNG target starts from the PNG example suite (its broken files included).
png_seeds=build-fuzz/png-seeds
rm -rf "$png_seeds"
mkdir -p "$png_seeds"
if [ -d ../shared/png/pngsuite ]; then
    cp ../shared/png/pngsuite/*.png "$png_seeds"/
fi

# The splice target also takes pictures described by a few bytes (see fuzz/png_splice_fuzz.cpp):
# a photo, a flat drawing with alpha, and noise with its image data changed in one place.
splice_seeds=build-fuzz/png-splice-seeds
rm -rf "$splice_seeds"
cp -r "$png_seeds" "$splice_seeds"
printf 'D\xc8\xc8\x00\x00\x10\x01\x02' >"$splice_seeds/described-photo"
printf 'D\xc8\xa0\x01\x01\x00\x03\x04' >"$splice_seeds/described-drawing"
printf 'D\x80\xc8\x00\x02\x40\x05\x06\x01\x10\x01' >"$splice_seeds/described-noise"

for target in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$target
    mkdir -p "$corpus"
    log=build-fuzz/$target.log
    echo "fuzz: $target for ${seconds}s (log: $log)"
    status=0
    target_seeds=$seeds
    [ "$target" = png_fuzz ] && target_seeds=$png_seeds
    [ "$target" = png_splice_fuzz ] && target_seeds=$splice_seeds
    build-fuzz/fuzz/$target -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/artifacts/$target- "$corpus" "$target_seeds" >"$log" 2>&1 || status=$?
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|SUMMARY|==[0-9]+==ERROR|artifact_prefix|Test unit written)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 40 "$log" >&2
        echo "fuzz: $target failed (exit $status)" >&2
        exit 1
    fi
done
