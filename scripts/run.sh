#!/usr/bin/env bash
# Starts the desktop program when it is built, otherwise shows the command-line tool's help.
set -euo pipefail
build=${1:-build}
if [ -x "$build/app/mirovant" ]; then
    exec "$build/app/mirovant"
fi
exec "$build/cli/mirovant-cli" --help
