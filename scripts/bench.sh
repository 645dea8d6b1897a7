#!/usr/bin/env bash
# Runs every benchmark of a build.
set -euo pipefail
build=${1:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for b in "$build"/bench/*_bench; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_counters_tabular=true
done

# The page against the tool, in headless chromium (needs the tool built above).
if [ -x "$build/cli/mirovant-cli" ]; then
    echo "== page_bench"
    page=$(bash "$(dirname "$0")/web.sh" | tail -n 1)
    npm ci --no-audit --no-fund --loglevel=error >/dev/null
    node bench/page_bench.mjs "$page" "$build/cli/mirovant-cli"
fi
