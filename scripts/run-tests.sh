#!/usr/bin/env bash
# Builds Vistrel and runs every test: the format and clang-tidy checks, the suite, the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, a bounded run of
# every fuzz target, the Debian package built, checked, installed and removed again, and
# the library's and the tool's suites cross-built for Windows and run under Wine.
# VISTREL_STAGES picks stages (default: "lint main asan fuzz package windows"; lint
# first, so that a formatting slip fails within seconds). The stage "windows-editor"
# (scripts/build-windows.sh) is not a default: it builds Qt for Windows from source. The builds are the presets of
# CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

stages=${VISTREL_STAGES:-lint main asan fuzz package windows}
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
    windows)
      echo "=== Cross-build the library and the tool for Windows and test them under Wine"
      started=$SECONDS
      bash scripts/deps.sh windows
      cmake --preset windows >/dev/null
      cmake --build --preset windows -j "$jobs"
      # The test preset gives the build its own Wine prefix (build-windows/wine-prefix)
      # and WINEDEBUG=-all; the prefix is made once, before the first test.
      export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
      [[ -d $WINEPREFIX/drive_c ]] || wineboot -i >/dev/null 2>&1
      status=0
      ctest --preset windows -j "$jobs" || status=$?
      wineserver -k 2>/dev/null || true
      ((status == 0)) || exit "$status"
      # The release archive: the program and its README, the program needing no DLL
      # that Windows lacks.
      (cd build-windows && cpack -G ZIP >/dev/null)
      version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
      cmake -DZIP="build-windows/vistrel-cli-$version-win64.zip" -DOBJDUMP=x86_64-w64-mingw32-objdump \
        -P packaging/CheckWindowsZip.cmake
      echo "windows stage took $((SECONDS - started)) s"
      ;;
    windows-editor)
      # Opt-in: the editor for Windows needs Qt cross-built from source, which takes long
      # the first time (README, "Windows"); later runs reuse it from the cache.
      echo "=== The editor for Windows: Qt from source (cached), the editor, its tests under Wine, the zip"
      started=$SECONDS
      bash scripts/build-windows.sh
      echo "windows-editor stage took $((SECONDS - started)) s"
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
