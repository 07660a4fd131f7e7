#!/usr/bin/env bash
# Builds everything and runs the whole test suite with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${LV_BUILD_DIR:-build}"
bash scripts/build.sh "$@"
# As root on a machine with dpkg, the Debian package is built too, so that its test installs,
# upgrades and removes it with the real dpkg (it is skipped otherwise).
if [ "$(id -u)" -eq 0 ] && command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
  (cd "$build" && rm -f lockvale_*.deb && cpack -G DEB >/dev/null)
fi
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"
ctest --test-dir "$build" --output-on-failure -j "$(bash scripts/test-jobs.sh)"
