#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# (override with LV_BUILD_DIR) and runs the whole test suite there: the core, the command-line
# tool and the application (Qt without a display, or under its own Xvfb). Leaks inside
# third-party libraries that the program cannot free are listed in scripts/lsan-suppressions.txt;
# any other leak, bad memory access or undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LV_BUILD_DIR:-build-asan}"
LV_BUILD_DIR="$build" bash scripts/build.sh -DLV_SANITIZE=ON -DLV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug "$@"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$(bash scripts/test-jobs.sh 2)"
