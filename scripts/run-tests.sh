#!/usr/bin/env bash
# Builds Vistrel and runs every test: the format and clang-tidy checks, the suite, the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of
# every fuzz target, the Debian package built, checked, installed and removed again, and
# the library's and the tool's suites cross-built for Windows and run under Wine.
# VISTREL_STAGES picks stages (default: "lint main asan fuzz package windows"; lint
# first, so that a formatting slip fails within seconds). The stage "windows-editor"
# (scripts/build-windows.sh) is not a default: it builds Qt for Windows from source. The
# builds are the presets of CMakePresets.json.
#
# Every package of the chosen stages is installed first, in one apt-get call. The stages
# "windows" and "package" then run beside the others at the lowest priority, so that they
# take the processors only where the stages in front leave one idle (the end of a build's
# last link, of clang-tidy's last file, of the suite's last test); the package stage
# starts once the main stage has built what it packages. VISTREL_BACKGROUND=0 runs every
# stage in turn instead. Each stage's wall time and the total are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

stages=${VISTREL_STAGES:-lint main asan fuzz package windows}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
logs=$root/build-logs
mkdir -p "$logs"

has_stage() { [[ " $stages " == *" $1 "* ]]; }

# One apt-get for every stage's packages.
groups=(base)
has_stage windows && groups+=(windows)
has_stage windows-editor && groups+=(windows-editor)
has_stage package && groups+=(package)
install_started=$SECONDS
bash scripts/deps.sh "${groups[@]}"
install_time=$((SECONDS - install_started))

run_stage() {
  case "$1" in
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
      echo "=== Fuzz every target for a bounded time"
      bash fuzz/run.sh
      ;;
    package)
      echo "=== Debian package: build, lintian, install, try, remove"
      bash packaging/check-package.sh
      ;;
    windows)
      echo "=== Cross-build the library and the tool for Windows and test them under Wine"
      bash scripts/deps.sh windows
      # The test preset gives the build its own Wine prefix (build-windows/wine-prefix)
      # and WINEDEBUG=-all; the prefix is made once, while the build runs.
      export WINEPREFIX=$root/build-windows/wine-prefix WINEDEBUG=-all
      mkdir -p build-windows
      local prefix_made=true prefix_pid=
      if [[ ! -d $WINEPREFIX/drive_c ]]; then
        prefix_made=false
        wineboot -i >/dev/null 2>&1 &
        prefix_pid=$!
      fi
      cmake --preset windows >/dev/null
      cmake --build --preset windows -j "$jobs"
      $prefix_made || wait "$prefix_pid" || true
      # One Wine server for the whole run, and Wine's own programs (services.exe and
      # the rest) started once with nothing for their output, rather than by whichever
      # of a dozen test programs starting at once gets there first: they inherit that
      # test's output, and CTest then waits for them to end. One test once died in Wine
      # in 0.01 s, before its main(), without a word; a test that fails is run once
      # more, so such a death does not fail the stage, while a failure of the program
      # itself fails twice.
      wineserver -p 2>/dev/null || true
      wine cmd /c exit </dev/null >/dev/null 2>&1 || true
      local status=0
      ctest --preset windows -j "$jobs" --repeat until-pass:2 || status=$?
      wineserver -k 2>/dev/null || true
      ((status == 0)) || return "$status"
      # The release archive: the program and its README, the program needing no DLL
      # that Windows lacks.
      (cd build-windows && cpack -G ZIP >/dev/null)
      local version
      version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
      cmake -DZIP="build-windows/vistrel-cli-$version-win64.zip" -DOBJDUMP=x86_64-w64-mingw32-objdump \
        -P packaging/CheckWindowsZip.cmake
      ;;
    windows-editor)
      # Opt-in: the editor for Windows needs Qt cross-built from source, which takes long
      # the first time (README, "Windows"); later runs reuse it from the cache.
      echo "=== The editor for Windows: Qt from source (cached), the editor, its tests under Wine, the zip"
      bash scripts/build-windows.sh
      ;;
    *)
      echo "unknown stage: $1" >&2
      return 2
      ;;
  esac
}

background_pids=()
background_stages=()
# Each stage's wall time, in the order the stages ended.
times=()
report_times() {
  local pid
  for pid in "${background_pids[@]}"; do stop_tree "$pid"; done
  echo "=== Wall time of each stage"
  echo "time: install $install_time s"
  local line
  for line in "${times[@]}"; do echo "time: $line"; done
  echo "time: total $SECONDS s"
}
trap report_times EXIT

# A stage in the background: its output goes to build-logs/<stage>.log and is printed
# when it has ended; its status to build-logs/<stage>.status, its time to .time.
start_background() {
  local stage=$1
  rm -f "$logs/$stage.status" "$logs/$stage.time"
  (
    renice -n 19 -p "$BASHPID" >/dev/null
    started=$SECONDS
    set +e
    (set -e; run_stage "$stage") >"$logs/$stage.log" 2>&1
    status=$?
    echo "$((SECONDS - started))" >"$logs/$stage.time"
    echo "$status" >"$logs/$stage.status"
    exit "$status"
  ) &
  background_pids+=("$!")
  background_stages+=("$stage")
  echo "=== Stage $stage started beside the others (its log: build-logs/$stage.log)"
}

# A stage in front failed: the stages beside it are stopped with everything they started.
stop_tree() {
  local child
  for child in $(pgrep -P "$1" 2>/dev/null); do stop_tree "$child"; done
  kill "$1" 2>/dev/null || true
}

finish_background() {
  local i stage status failed=0
  for i in "${!background_pids[@]}"; do
    stage=${background_stages[$i]}
    wait "${background_pids[$i]}" || true
    status=$(cat "$logs/$stage.status" 2>/dev/null || echo 1)
    echo "=== Stage $stage (ran beside the others), its output:"
    cat "$logs/$stage.log"
    times+=("$stage $(cat "$logs/$stage.time" 2>/dev/null || echo '?') s (beside the others)")
    if ((status != 0)); then
      echo "stage $stage failed with status $status" >&2
      failed=1
    fi
  done
  background_pids=()
  background_stages=()
  return "$failed"
}

background=${VISTREL_BACKGROUND:-1}
foreground=()
for stage in $stages; do
  case "$stage" in
    windows | package) [[ $background == 1 ]] || foreground+=("$stage") ;;
    *) foreground+=("$stage") ;;
  esac
done

# The Windows stage needs nothing of the others: it starts at once. The package stage
# starts after the main stage (or at once when there is none).
if [[ $background == 1 ]]; then
  has_stage windows && start_background windows
  has_stage package && ! has_stage main && start_background package
fi

for stage in "${foreground[@]}"; do
  started=$SECONDS
  run_stage "$stage"
  times+=("$stage $((SECONDS - started)) s")
  if [[ $stage == main && $background == 1 ]] && has_stage package; then
    start_background package
  fi
done

finish_background
