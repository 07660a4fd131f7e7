#!/usr/bin/env bash
# Reads the hardening of the built programs off their ELF headers, as an attacker would before
# choosing a way in: full RELRO (read-only relocations resolved at start-up), stack canaries and
# checked libc calls. Usage: check-hardening.sh PROGRAM...
set -euo pipefail
status=0
fail() { echo "FAIL $1: $2"; status=1; }
for program in "$@"; do
  [ -x "$program" ] || { fail "$program" "not built"; continue; }
  readelf -lW "$program" | grep -q GNU_RELRO || fail "$program" "no RELRO segment"
  readelf -dW "$program" | grep -Eq '\(BIND_NOW\)|\(FLAGS\).*\bNOW\b|\(FLAGS_1\).*\bNOW\b' ||
    fail "$program" "lazy binding (no BIND_NOW)"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program" "no stack protector"
  grep -Eq '__[a-z0-9_]+_chk(@|$| )' <<<"$(grep -v __stack_chk_fail <<<"$symbols")" ||
    fail "$program" "no fortified libc call"
  [ "$status" -eq 0 ] && echo "ok $program"
done
exit "$status"
