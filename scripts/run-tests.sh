#!/usr/bin/env bash
# Builds Vistrel and runs every test: the suite, the suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, a bounded run of every fuzz target, and the Debian
# package built, checked, installed and removed again. VISTREL_STAGES picks stages
# (default: "main asan fuzz package"); "lint" (the format and clang-tidy checks) runs when
# asked for. The builds are the presets of CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

stages=${VISTREL_STAGES:-main asan fuzz package}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

for stage in $stages; do
  case "$stage" in
    lint)
      echo "=== Formatting (clang-format) and static analysis (clang-tidy)"
      bash scripts/format.sh --check
      bash scripts/run-clang-tidy.sh
      ;;
    main)
      echo "=== Build and test"
      cmake --preset dev >/dev/null
      cmake --build --preset dev -j "$jobs"
      ctest --preset dev -j "$jobs"
      ;;
    asan)
      echo "=== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
      cmake --preset asan >/dev/null
      cmake --build --preset asan -j "$jobs"
      # The test preset sets ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS.
      ctest --preset asan -j "$jobs"
      ;;
    fuzz)
      if [[ -f fuzz/run.sh ]]; then
        echo "=== Fuzz every target for a bounded time"
        bash fuzz/run.sh
      fi
      ;;
    package)
      echo "=== Debian package: build, lintian, install, try, remove"
      started=$SECONDS
      bash packaging/check-package.sh
      echo "package stage took $((SECONDS - started)) s"
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
