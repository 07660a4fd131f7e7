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
# Until the desktop program is built, the command-line tool shows the demo wallet (password: demo).
echo "Lockvale: the desktop program is not part of this build yet. The command-line tool lists the"
echo "demo wallet $build/demo.lockvale4 (master password: demo); see cli/README.md for its commands:"
echo "  $build/cli/lockvale-cli ls $build/demo.lockvale4 --password-stdin <<< demo"
exec "$build/cli/lockvale-cli" ls "$build/demo.lockvale4" --password-stdin <<< demo
