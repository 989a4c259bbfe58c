#!/usr/bin/env bash
# Runs clang-tidy (Debian's clang-tidy 14) with the checks of .clang-tidy over the library
# (Util/, Vize/), the editor (Vistrel/) and the tool (tools/), in parallel, with the
# compile database of the dev build (build/compile_commands.json). .clang-tidy makes every
# warning an error, so any finding fails the run. The dev build is configured here if
# needed, and the editor's generated code (ui_*.h, moc) is built first, since the
# editor's sources include it. The precompiled headers of the build are left out.
#
#   bash scripts/run-clang-tidy.sh                     every source file of the four folders
#   bash scripts/run-clang-tidy.sh 'Vize/.*Dat.*\.cpp' only the files whose path matches
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

runner=$(command -v run-clang-tidy-14 || command -v run-clang-tidy || true)
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [[ -z "$runner" || -z "$tidy" ]]; then
  echo "run-clang-tidy not found (Debian: apt-get install clang-tidy)" >&2
  exit 2
fi

[[ -f build/build.ninja ]] || cmake --preset dev >/dev/null
cmake --build --preset dev --target vistrel_editor_autogen vistrel_autogen >/dev/null

folders='(Util|Vize|Vistrel|tools)'
files=("^$root/$folders/[^/]+\.cpp$")
(($#)) && files=("$@")

# clang-tidy sees each source as it is written: the compile database without gcc's
# precompiled headers (which clang cannot read), so that a source must include what it
# uses.
mkdir -p build/clang-tidy-db
python3 - build/compile_commands.json build/clang-tidy-db/compile_commands.json <<'PY'
import json, re, sys
entries = json.load(open(sys.argv[1]))
for entry in entries:
    entry["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", entry["command"])
json.dump(entries, open(sys.argv[2], "w"), indent=1)
PY

status=0
"$runner" -quiet -clang-tidy-binary "$tidy" -p build/clang-tidy-db -j "$(nproc)" \
  -header-filter="^$root/$folders/[^/]+\.h$" "${files[@]}" >build/clang-tidy.log 2>&1 || status=$?
# The findings, without colours and without clang-tidy's own chatter (its command lines,
# the counts of warnings in headers of other projects).
sed 's/\x1b\[[0-9;]*m//g' build/clang-tidy.log |
  grep -v -e '^[^ ]*clang-tidy-*[0-9]* ' -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated' \
    -e '^Suppressed [0-9]* warnings' -e '^Use -header-filter=' -e '^$' || true
if ((status != 0)); then
  echo "clang-tidy: findings above (the whole log: build/clang-tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: no findings"
