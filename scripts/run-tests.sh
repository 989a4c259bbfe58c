#!/usr/bin/env bash
# Builds Vistrel and runs every test: the suite, the suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer, a bounded run of every fuzz target, the Debian
# package built, checked, installed and removed again, and, on request, the library's
# and the tool's suites cross-built for Windows and run under Wine.
# VISTREL_STAGES picks stages (default: "main asan fuzz package"; add "windows" for the
# Windows stage).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

stages=${VISTREL_STAGES:-main asan fuzz package}
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

for stage in $stages; do
  case "$stage" in
    main)
      echo "=== Build and test"
      cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVISTREL_BUILD_BENCH=ON >/dev/null
      cmake --build build -j "$jobs"
      ctest --test-dir build --output-on-failure -j "$jobs"
      ;;
    asan)
      echo "=== Build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
      cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVISTREL_SANITIZE=ON >/dev/null
      cmake --build build-asan -j "$jobs"
      ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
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
      bash scripts/deps.sh windows
      cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVISTREL_BUILD_EDITOR=OFF >/dev/null
      cmake --build build-windows -j "$jobs"
      # A Wine prefix of the build's own, made once; wineserver stays up between tests.
      export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
      [[ -d $WINEPREFIX/drive_c ]] || wineboot -i >/dev/null 2>&1
      ctest --test-dir build-windows --output-on-failure -j "$jobs"
      (cd build-windows && cpack -G ZIP >/dev/null)
      wineserver -k || true
      ;;
    *)
      echo "unknown stage: $stage" >&2
      exit 2
      ;;
  esac
done
