#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Every tracked source file (C++, Python, shell, CMake, the Lua template, the form) names its
# licence and copyright holder in its first lines, as packaging/copyright.in states them for the
# package: "SPDX-License-Identifier: <its License>" and "SPDX-FileCopyrightText: <its Copyright>",
# the vendor taken from packaging/packaging.cmake. Prints the files without them and exits non-zero
# then.
set -euo pipefail
cd "$(dirname "$0")/.."
# The licence and the copyright of the stanza "Files: *".
licence=$(awk '/^Files: \*$/ { all = 1; next } /^$/ { all = 0 } all && /^License:/ { print $2; exit }' \
    packaging/copyright.in)
copyright=$(awk '/^Files: \*$/ { all = 1; next } /^$/ { all = 0 }
    all && /^Copyright:/ { sub(/^Copyright: */, ""); print; exit }' packaging/copyright.in)
vendor=$(sed -n 's/^set(CPACK_PACKAGE_VENDOR \(.*\))$/\1/p' packaging/packaging.cmake)
copyright=${copyright//@CPACK_PACKAGE_VENDOR@/$vendor}
if [ -z "$licence" ] || [ -z "$copyright" ] || [[ $copyright == *@* ]]; then
    echo "Licence: packaging/copyright.in or packaging.cmake no longer reads as this script expects." >&2
    exit 1
fi
# A shebang, an XML declaration and the file's comment marker come before the lines; five lines
# leave room for them.
lacking=()
while IFS= read -r file; do
    top=$(head -n 5 "$file")
    if [[ $top != *"SPDX-License-Identifier: $licence"* ]] ||
        [[ $top != *"SPDX-FileCopyrightText: $copyright"* ]]; then
        lacking+=("$file")
    fi
done < <(git ls-files '*.cpp' '*.h' '*.py' '*.sh' '*.cmake' '*.lua.in' '*.ui' '*CMakeLists.txt')
if [ ${#lacking[@]} -eq 0 ]; then
    echo "Licence: every source file names $licence and $copyright."
    exit 0
fi
printf '%s\n' "${lacking[@]}" >&2
echo "Licence: the files above lack the lines" >&2
echo "  SPDX-FileCopyrightText: $copyright" >&2
echo "  SPDX-License-Identifier: $licence" >&2
echo "in their first lines, in their comment syntax (after a shebang or XML declaration)." >&2
exit 1
