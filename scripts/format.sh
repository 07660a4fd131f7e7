#!/usr/bin/env bash
# Formats the project's C++ sources (the .cpp and .h files git knows of, new ones included) with
# the project's .clang-format. With --check it changes nothing and fails, naming each place, when
# clang-format would change a file. CLANG_FORMAT names another clang-format; the format is that of
# Debian 12's (version 14), whose results the tree is kept in.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format="${CLANG_FORMAT:-clang-format}"
mode=(-i)
if [ "${1:-}" = "--check" ]; then
  mode=(--dry-run --Werror)
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--check]" >&2
  exit 2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
else
  mapfile -d '' files < <(find bench cli core fuzz lockvalewin setupaid storage tests transports -name '*.cpp' -print0 -o -name '*.h' -print0)
fi
existing=()
for f in "${files[@]}"; do
  [ -f "$f" ] && existing+=("$f")
done
if [ "${#existing[@]}" -eq 0 ]; then
  echo "format: no source files found" >&2
  exit 1
fi
if ! printf '%s\0' "${existing[@]}" | xargs -0 -n 50 "$clang_format" "${mode[@]}"; then
  if [ "${mode[0]}" = "--dry-run" ]; then
    echo "format: clang-format would change the places above; bash scripts/format.sh changes them" >&2
  fi
  exit 1
fi
if [ "${mode[0]}" = "--dry-run" ]; then
  echo "format: all ${#existing[@]} files are as clang-format leaves them"
fi
