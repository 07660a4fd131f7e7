#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for LV_FUZZ_SECONDS (default 30),
# fuzz_wallet four times as long: a wallet that reads goes on through search, sort, categories
# and writing, so its inputs have far more code to reach (and its seeds reach all of it at once).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LV_FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${LV_FUZZ_SECONDS:-30}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DLV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "${LV_JOBS:-2}"
# The build makes sanitizer reports fatal; the options say so again for a build made otherwise.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  budget=$seconds
  if [ "$name" = fuzz_wallet ]; then budget=$((seconds * 4)); fi
  work=$(mktemp -d)
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$work/"; fi
  echo "== $name for ${budget}s"
  if ! "$target" -max_total_time="$budget" -rss_limit_mb=2048 -timeout=10 -print_final_stats=0 "$work" \
      > "$work.log" 2>&1; then
    echo "FAILED: $name"; tail -n 40 "$work.log"; status=1
  else
    tail -n 2 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
exit $status
