#!/usr/bin/env bash
# Formats the C++ sources with clang-format after .clang-format (Debian's clang-format 14).
#
#   bash scripts/format.sh            rewrites every source file that is not formatted
#   bash scripts/format.sh --check    changes nothing; lists what is not formatted and fails
#   bash scripts/format.sh FILE...    only those files (also with --check)
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
[[ -n "$clang_format" ]] || { echo "clang-format not found (Debian: apt-get install clang-format)" >&2; exit 2; }

if (($#)); then
  files=("$@")
else
  # The sources in the repository, not the generated ones in build folders.
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'Util/*.h' 'Util/*.cpp' 'Vize/*.h' 'Vize/*.cpp' 'Vistrel/*.h' 'Vistrel/*.cpp' \
    'tools/*.h' 'tools/*.cpp' 'tests/*.h' 'tests/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp' \
    'bench/*.h' 'bench/*.cpp')
fi

if ((check)); then
  # --dry-run -Werror prints each place that would change and fails on the first file.
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$clang_format" --dry-run -Werror
  echo "clang-format: ${#files[@]} files formatted"
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$clang_format" -i
fi
