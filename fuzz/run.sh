#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# -fno-sanitize-recover=all) into build-fuzz/ and runs each for a bounded time.
#
#   bash fuzz/run.sh                    every target, 20 s each (CI)
#   FUZZ_SECONDS=600 bash fuzz/run.sh   longer, by hand
#   bash fuzz/run.sh camfile datfile    only the named targets
#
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
failed=()

for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  [[ -x "$binary" ]] || { echo "no such fuzz target: $target" >&2; exit 2; }
  work=$root/fuzz/corpus-work/$target
  artifacts=$build/artifacts/$target
  log=$build/logs/$target.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  seeds=("$root/fuzz/corpus/$target")
  [[ -d "$root/fuzz/regressions/$target" ]] && seeds+=("$root/fuzz/regressions/$target")
  dict=()
  [[ -f "$root/fuzz/dict/$target.dict" ]] && dict=(-dict="$root/fuzz/dict/$target.dict")

  echo "--- Fuzzing $target for ${seconds} s"
  start=$(date +%s)
  status=0
  # The working corpus comes first: libFuzzer adds what it finds to the first folder.
  (cd "$build" && "$binary" "${dict[@]}" \
      -max_total_time="$seconds" $(max_length "$target") \
      -malloc_limit_mb="$(memory_limit "$target")" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "$work" "${seeds[@]}") >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | cut -d' ' -f2)
  corpus=$(find "$work" -type f | wc -l)
  result=ok
  if ((status != 0)); then
    result="FAILED ($status)"
    failed+=("$target")
    echo "!!! $target failed; the end of its log ($log):"
    tail -n 40 "$log"
    ls -1 "$artifacts" | sed "s|^|    artifact: $artifacts/|"
  fi
  printf '%-10s %10s %6s %9s %6s %7s %s\n' "$target" "${runs:-?}" "$elapsed" "${speed:-?}" \
    "${cov:-?}" "$corpus" "$result" | tee -a "$summary"
done

echo "--- Summary (build-fuzz/fuzz-summary.txt)"
cat "$summary"
if ((${#failed[@]})); then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
