#!/usr/bin/env bash
# Prints how many tests CTest runs at once: LV_TEST_JOBS when set, else a number per core (the
# argument, 4 unless told), at most 16. Most tests wait on servers, displays, child processes and
# time-outs rather than compute (the whole suite keeps two cores about a third busy when it runs
# two at a time), so several share a core; the ones that need a display or compositor of their
# own are kept apart by resource locks. Under the sanitizers each test computes several times as
# much, so that stage asks for fewer per core.
set -euo pipefail
per_core="${1:-4}"
if [ -n "${LV_TEST_JOBS:-}" ]; then
  echo "$LV_TEST_JOBS"
else
  jobs=$(( $(nproc) * per_core ))
  echo $(( jobs > 16 ? 16 : jobs ))
fi
