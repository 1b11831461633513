#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# The tree's one naming convention (.clang-tidy: snake_case functions and variables, PascalCase
# types, kName constants), checked over every source file a build compiles.
#   scripts/check_naming.sh [BUILD_DIR] [PATH_REGEX]
# BUILD_DIR holds compile_commands.json (default build); PATH_REGEX picks the files (default the
# project's src, tests and bench folders). Prints each name that breaks it; exits non-zero then.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-"$PWD/(src|tests|bench)/"}
# A .clang-tidy that clang-tidy cannot read falls back to its default checks without an error, and
# every name would pass: make sure the naming check is what runs.
config=$(clang-tidy-14 --dump-config 2>/dev/null || true)
if ! grep -q "^Checks:.*-\*,readability-identifier-naming'" <<<"$config"; then
    echo "Naming: clang-tidy cannot read .clang-tidy (clang-tidy-14 --dump-config says why)." >&2
    exit 1
fi
log=$(mktemp)
# The tests' precompiled headers are GCC's, which clang cannot read: clang-tidy takes the build's
# commands without them (each file includes what it needs itself).
database=$(mktemp -d)
trap 'rm -rf "$log" "$database"' EXIT
sed -E 's# -include [^ "]*/cmake_pch\.hxx##g; s# -Winvalid-pch##g' "$build/compile_commands.json" \
    >"$database/compile_commands.json"
if run-clang-tidy-14 -p "$database" -quiet "$files" >"$log" 2>&1; then
    echo "Naming: every name follows the convention."
    exit 0
fi
grep -E '(error|warning): ' "$log" | sed 's/\x1b\[[0-9;]*m//g' | sort -u >&2 || tail -20 "$log" >&2
echo "Naming: names above break the convention in .clang-tidy." >&2
exit 1
