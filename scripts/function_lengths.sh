#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# The functions of a folder longer than a number of lines, as universal-ctags counts them (from
# the line of the name to the closing brace; a lambda is a function of its own, shown as lambda).
#   scripts/function_lengths.sh FOLDER [LINES]
# FOLDER is searched with its subfolders (C++ sources and headers); LINES defaults to 80. Prints
# one line per function, the longest first: its lines, file:line, and its name. Exits 1 when it
# printed any, 0 when none is that long.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:?usage: scripts/function_lengths.sh FOLDER [LINES]}
limit=${2:-80}
if ! ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
    echo "function_lengths: needs universal-ctags (scripts/deps.sh installs it)" >&2
    exit 2
fi
mapfile -t files < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ ${#files[@]} -gt 0 ] || { echo "function_lengths: no C++ file in $folder" >&2; exit 2; }
long=$(ctags --languages=C++ --language-force=C++ --kinds-C++=f --fields=+ne -o - "${files[@]}" |
    awk -F'\t' -v limit="$limit" '
        {
            start = 0; end = 0; scope = ""
            for (i = 4; i <= NF; i++) {
                if ($i ~ /^line:/) start = substr($i, 6)
                else if ($i ~ /^end:/) end = substr($i, 5)
                else if ($i ~ /^(class|struct|namespace):/) scope = substr($i, index($i, ":") + 1)
            }
            if (!start || !end) next
            name = $1 ~ /^__anon/ ? "lambda" : $1
            if (scope != "" && scope !~ /__anon/ && name != "lambda") name = scope "::" name
            lines = end - start + 1
            if (lines > limit) printf "%d\t%s:%d\t%s\n", lines, $2, start, name
        }' | sort -t$'\t' -k1,1nr -k2,2)
if [ -z "$long" ]; then
    echo "Function lengths: none in $folder over $limit lines."
    exit 0
fi
printf '%s\n' "$long"
exit 1
