#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Installs what is missing, builds, and runs every test: the suite in build/, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, the suite built with Qt 6 in
# build-qt6/, and a short run of each fuzz target in build-fuzz/ (MESH_FUZZ_SECONDS each, default
# 20); clang-format checks the layout of every C++ file, scripts/check_layers.sh that src/ includes
# only downwards, scripts/check_licence.sh that every source file names its licence, clang-tidy the
# naming convention of every file the builds compile. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

# Each stage is announced with the time taken so far, so a slow stage shows in the log.
stage() {
    printf '\n== %s (at %d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

stage "packages"
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${QT6_PACKAGES[@]}"

stage "format"
scripts/check_format.sh
scripts/check_layers.sh
scripts/check_licence.sh
scripts/check_links.sh

stage "build"
build_project
# Most tests spend their time waiting on the line, timers and the programs they start, not on the
# CPU: more of them at once than there are cores (two cores: the suite in a third of the time).
test_jobs=$(($(nproc) * 3))

stage "tests"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$test_jobs")
stage "naming"
scripts/check_naming.sh build

stage "sanitizer build"
build_sanitized
stage "sanitizer tests"
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(($(nproc) * 2))")

# The same sources with Qt 6 (Debian's 6.4, no Qwt for it: no plots), their suite run as build/'s.
stage "Qt 6 build"
build_qt6
stage "Qt 6 tests"
(cd build-qt6 && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$test_jobs")

stage "fuzz build"
build_fuzzers
stage "fuzz naming"
scripts/check_naming.sh build-fuzz "$PWD/fuzz/"
stage "fuzzing"
scripts/fuzz.sh "${MESH_FUZZ_SECONDS:-20}"
stage "done"
