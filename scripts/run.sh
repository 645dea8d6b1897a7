#!/usr/bin/env bash
# Starts the desktop program when it is built, otherwise shows the command-line tool's help.
set -euo pipefail
build=${1:-build}
if [ -x "$build/app/mirovant" ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "mirovant: no display to show the window on (DISPLAY is not set)." >&2
        echo "Start it from a desktop session, or on a virtual one: xvfb-run -a $build/app/mirovant" >&2
        echo "The command-line tool works without a display: $build/cli/mirovant-cli --help" >&2
        exit 1
    fi
    exec "$build/app/mirovant"
fi
exec "$build/cli/mirovant-cli" --help
