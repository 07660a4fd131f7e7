#!/usr/bin/env bash
# Builds everything and starts Lockvale.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LV_BUILD_DIR:-build}"
bash scripts/build.sh
program="$build/lockvalewin/lockvalewin"
if [ -x "$program" ]; then
  exec "$program" "$@"
fi
echo "Lockvale: everything is built; the desktop program itself is not part of this build yet."
echo "The core library, its tests and benchmarks are in $build/."
