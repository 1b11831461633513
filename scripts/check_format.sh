#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Every C++ file of the tree as .clang-format lays it out. Prints the files that differ and exits
# non-zero then; scripts/check_format.sh --fix rewrites them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null ||
    find src tests fuzz bench -name '*.cpp' -o -name '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format-14 -i "${files[@]}"
    exit 0
fi
differ=()
for file in "${files[@]}"; do
    clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1 || differ+=("$file")
done
if [ ${#differ[@]} -eq 0 ]; then
    echo "Format: every file as .clang-format lays it out."
    exit 0
fi
printf '%s\n' "${differ[@]}" >&2
echo "Format: the files above differ from .clang-format; scripts/check_format.sh --fix mends them." >&2
exit 1
