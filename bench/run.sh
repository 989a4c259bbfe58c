#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench) and runs them all: the library's
# in-process figures (Google Benchmark) and the whole-program and editor comparisons.
# Each comparison prints both sides' medians and their ratio. A benchmark is not a
# test: a missed target is reported, never an exit status.
#
#   bash bench/run.sh                  everything
#   bash bench/run.sh library          only the library's figures
#   bash bench/run.sh view             only the camera view's drawing
#   bash bench/run.sh archive editor   only those whole-program comparisons
#   bash bench/run.sh playlap          Play Lap at 10,000 cameras (Google Benchmark)
set -euo pipefail
cd "$(dirname "$0")/.."

parts=${*:-library view archive editor playlap}
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen

for part in $parts; do
  case "$part" in
    library)
      echo "=== The library, in process (build-bench/bench/vize_bench)"
      build-bench/bench/vize_bench
      ;;
    view)
      echo "=== The camera view's drawing (build-bench/bench/view_bench)"
      build-bench/bench/view_bench
      ;;
    archive|editor)
      echo "=== Whole programs: $part (bench/compare.py)"
      python3 bench/compare.py --build build-bench --only "$part"
      ;;
    playlap)
      echo "=== Play Lap, in the editor's views (build-bench/bench/vistrel_bench playlap)"
      build-bench/bench/vistrel_bench playlap
      ;;
    *)
      echo "unknown part: $part (library, view, archive, editor, playlap)" >&2
      exit 2
      ;;
  esac
done
