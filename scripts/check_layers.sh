#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Every '#include "folder/..."' in src/ against the layering of scripts/layers.txt: a file may
# include its own folder and the folders below it there. Prints each include the layering does not
# allow (file and line) and a layering that names a folder before its line, and exits non-zero then.
set -euo pipefail
cd "$(dirname "$0")/.."
awk '
    FNR == NR {
        sub(/#.*/, "")
        if (NF == 0) next
        folder = $1
        declared[folder] = 1
        allowed[folder, folder] = 1
        for (i = 2; i <= NF; i++) {
            if (!($i in declared)) {
                printf "scripts/layers.txt:%d: %s names %s, which is not on a line above (a cycle or a typo)\n", FNR, folder, $i
                bad = 1
                continue
            }
            # What a lower folder may include, this one may too.
            for (key in allowed) {
                split(key, pair, SUBSEP)
                if (pair[1] == $i) allowed[folder, pair[2]] = 1
            }
        }
        next
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        split(FILENAME, parts, "/")
        from = parts[2]
        match($0, /"[^"]*"/)
        target = substr($0, RSTART + 1, RLENGTH - 2)
        n = split(target, tparts, "/")
        if (n < 2) {
            if (system("test -e src/" target) == 0) {
                printf "%s:%d: includes %s from the top of src/; headers live in a folder\n", FILENAME, FNR, target
                bad = 1
            }
            next
        }
        to = tparts[1]
        # Includes whose first part is no folder of src/ are local or generated (sim/core, ui_*).
        if (system("test -d src/" to) != 0) next
        if (!(from in declared)) {
            printf "%s:%d: folder src/%s is not in scripts/layers.txt\n", FILENAME, FNR, from
            bad = 1
        } else if (!((from, to) in allowed)) {
            printf "%s:%d: %s includes %s, which the layering does not allow\n", FILENAME, FNR, from, target
            bad = 1
        }
    }
    END { exit bad }
' scripts/layers.txt $(find src -name '*.h' -o -name '*.cpp' | sort) && echo "Layers: every include of src/ points down." && exit 0
echo "Layers: the includes above break the layering of scripts/layers.txt." >&2
exit 1
