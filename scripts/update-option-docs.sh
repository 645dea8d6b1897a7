#!/usr/bin/env bash
# Writes the manual page's options section (docs/mirovant-cli.1) and the bash completion
# (data/bash-completion/mirovant-cli) again from the tool's option table (cli/OptionTable.cpp).
# Run it after changing the table; the tool's tests fail until the two files match it.
# Usage: scripts/update-option-docs.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target mirovant-cli-docs >/dev/null
docs="$build/cli/mirovant-cli-docs"

section=$(mktemp)
trap 'rm -f "$section"' EXIT
"$docs" manual >"$section"
# The section runs from ".SH OPTIONS" to the next ".SH".
awk -v section="$section" '
    /^\.SH OPTIONS$/ { while ((getline line < section) > 0) print line; skipping = 1; next }
    skipping && /^\.SH / { skipping = 0 }
    !skipping { print }
' docs/mirovant-cli.1 >docs/mirovant-cli.1.new
mv docs/mirovant-cli.1.new docs/mirovant-cli.1
"$docs" completion >data/bash-completion/mirovant-cli
