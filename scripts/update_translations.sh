#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Refreshes translations/mesh-console_en.ts (or the .ts file given) from the window's sources: the
# form and every text passed through tr(), QT_TRANSLATE_NOOP or QCoreApplication::translate. New
# texts arrive unfinished, texts gone from the sources are dropped. Translate the unfinished ones in
# Qt Linguist (linguist translations/mesh-console_en.ts) or by hand. The build compiles the .ts
# with lrelease; tst_window_language fails while a text is unfinished or the .ts is behind the
# sources. LUPDATE names the lupdate to run, the build's Qt's (the target mesh-console-lupdate and
# tst_window_language set it); without it, lupdate on PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts=$(realpath -m "${1:-$root/translations/mesh-console_en.ts}")
cd "$root"
exec "${LUPDATE:-lupdate}" -silent -locations none -no-obsolete -source-language zh_CN -target-language en \
    -I src -extensions cpp,h,ui src/app src/base src/commands src/form src/plot src/responses src/serial \
    -ts "$ts"
