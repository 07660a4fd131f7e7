#!/usr/bin/env bash
# Builds the core's tests with ThreadSanitizer into build-tsan/ (override with LV_BUILD_DIR) and
# runs them: the sync driver on its own thread and its background runs, the sync sources shared
# by a sync thread, a pairing server worker and the settings page, and the preference store
# written from several threads. Only the core: the settings window's thread harness (the settings
# record with the update check) needs the whole Qt stack built once more, far longer than this
# stage may take; to run it, configure a build folder with the same flags but the application on,
# and build and run test_app_settings_window there. The sync server's harness over HTTP
# (test_net) needs no Qt and can be built and run in this stage's folder. Reports inside
# third-party code would be listed, each with its reason, in scripts/tsan-suppressions.txt; any
# other report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LV_BUILD_DIR:-build-tsan}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
  -DLV_BUILD_APP=OFF -DLV_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "${LV_JOBS:-2}" --target test_core_runtime test_core_sync
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan-suppressions.txt"
export TZ=UTC LC_ALL=C.UTF-8
# The secure heap's tests read the process's own mappings and memory-lock limit, which the
# sanitizer's shadow memory changes; they run in the other stages.
filters=("$build/tests/core/runtime/test_core_runtime:-SecureHeap.*" "$build/tests/core/sync/test_core_sync:*")
status=0
for entry in "${filters[@]}"; do
  test="${entry%%:*}"
  echo "== $(basename "$test") under ThreadSanitizer"
  if ! "$test" --gtest_brief=1 --gtest_filter="${entry#*:}"; then
    echo "FAILED: $(basename "$test")"
    status=1
  fi
done
exit $status
