#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite in build/, the same suite built
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, and a short run of each fuzz
# target in build-fuzz/ (MESH_FUZZ_SECONDS each, default 20); clang-tidy checks the naming
# convention of every file the builds compile. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build_project
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
scripts/check_naming.sh build

build_sanitized
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")

build_fuzzers
scripts/check_naming.sh build-fuzz "$PWD/fuzz/"
scripts/fuzz.sh "${MESH_FUZZ_SECONDS:-20}"
