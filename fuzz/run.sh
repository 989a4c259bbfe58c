#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# -fno-sanitize-recover=all) into build-fuzz/ and runs each for a bounded time.
#
#   bash fuzz/run.sh                    every target, 20 s each (CI)
#   FUZZ_SECONDS=600 bash fuzz/run.sh   longer, by hand
#   bash fuzz/run.sh camfile datfile    only the named targets
#
# Targets run side by side, one per processor (FUZZ_JOBS=1 runs them one at a time).
# Each target starts from its seeds (fuzz/corpus/<target>/) and from every input that
# once failed (fuzz/regressions/<target>/); what it learns goes to the working corpus
# fuzz/corpus-work/<target>/ (not committed). A crash, a leak, a sanitizer report, a
# timeout or an allocation over the memory limit (64 MB, for the archive reader 1 MB)
# fails the run; the input is kept as
# build-fuzz/artifacts/<target>/crash-* (copy it into fuzz/regressions/<target>/ once
# the fault is mended). The figures of every run go to build-fuzz/fuzz-summary.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${FUZZ_SECONDS:-20}
build=$root/build-fuzz

echo "--- Building the fuzz targets (clang) in build-fuzz/"
cmake --preset fuzz >/dev/null
if (($#)); then
  targets=("$@")
  cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
else
  cmake --build --preset fuzz -j "$(nproc)"
  mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt")
fi

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# The largest single allocation a target may make, in MB. An archive's count is at most
# 32767, so a directory reserved before its records were read is only about 1.3 MB: the
# archive reader runs with 1 MB (its inputs are a few kilobytes), everything else with 64.
memory_limit() {
  case "$1" in
    datfile) echo 1 ;;
    *) echo 64 ;;
  esac
}

# The longest input a target is given, in bytes, or nothing for libFuzzer's own choice
# (from the seeds, about 4 KB). Camera text must reach nesting tens of thousands of
# levels deep and values of many kilobytes, so the text targets get 1 MB.
max_length() {
  case "$1" in
    camtext|climport) echo -max_len=1048576 ;;
  esac
}

summary=$build/fuzz-summary.txt
printf '%-10s %10s %6s %9s %6s %7s %s\n' target executions secs exec/s cov corpus result >"$summary"
results=$build/results
rm -rf "$results"
mkdir -p "$results"

# Fuzzes one target for the set time and leaves its summary line in $results/<target>
# (and the word "failed" in $results/<target>.failed when it failed).
fuzz_one() {
  local target=$1
  local binary=$build/fuzz/fuzz_$target
  local work=$root/fuzz/corpus-work/$target
  local artifacts=$build/artifacts/$target
  local log=$build/logs/$target.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  local seeds=("$root/fuzz/corpus/$target")
  [[ -d "$root/fuzz/regressions/$target" ]] && seeds+=("$root/fuzz/regressions/$target")
  local dict=()
  [[ -f "$root/fuzz/dict/$target.dict" ]] && dict=(-dict="$root/fuzz/dict/$target.dict")

  local start status=0
  start=$(date +%s)
  # The working corpus comes first: libFuzzer adds what it finds to the first folder.
  (cd "$build" && "$binary" "${dict[@]}" \
      -max_total_time="$seconds" $(max_length "$target") \
      -malloc_limit_mb="$(memory_limit "$target")" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" "${seeds[@]}") >"$log" 2>&1 || status=$?
  local elapsed=$(( $(date +%s) - start ))

  local runs speed cov corpus result=ok
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  corpus=$(find "$work" -type f | wc -l)
  if ((status != 0)); then
    result="FAILED ($status)"
    echo failed >"$results/$target.failed"
  fi
  printf '%-10s %10s %6s %9s %6s %7s %s\n' "$target" "${runs:-?}" "$elapsed" "${speed:-?}" \
    "${cov:-?}" "$corpus" "$result" >"$results/$target"
}

for target in "${targets[@]}"; do
  [[ -x "$build/fuzz/fuzz_$target" ]] || { echo "no such fuzz target: $target" >&2; exit 2; }
done

# Each target is a single process, so as many run side by side as there are processors
# (FUZZ_JOBS to choose); each still runs for the whole set time.
parallel=${FUZZ_JOBS:-$(nproc)}
running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "--- Fuzzing $target for ${seconds} s"
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  cat "$results/$target" | tee -a "$summary"
  if [[ -f $results/$target.failed ]]; then
    failed+=("$target")
    log=$build/logs/$target.log
    echo "!!! $target failed; the end of its log ($log):"
    tail -n 40 "$log"
    ls -1 "$build/artifacts/$target" | sed "s|^|    artifact: $build/artifacts/$target/|"
  fi
done

echo "--- Summary (build-fuzz/fuzz-summary.txt)"
cat "$summary"
if ((${#failed[@]})); then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
