#!/usr/bin/env bash
# Configures and builds everything into build/ (override with LV_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LV_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${LV_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$build" -j "${LV_JOBS:-2}"
