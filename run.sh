#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console. Arguments go to mesh-console.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}"
build_project

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: run ./run.sh from a desktop session, or without one as 'xvfb-run ./run.sh'." >&2
    exit 1
fi
exec ./build/mesh-console "$@"
