#!/usr/bin/env bash
# Builds Vistrel for 64-bit Windows on a Debian machine and proves it under Wine.
#
#   bash scripts/build-windows.sh            Qt (once), the editor and the tool, their tests
#                                            under Wine, and build-windows-editor/vistrel-<v>-win64.zip
#   bash scripts/build-windows.sh qt         only Qt for Windows, into the cache
#   VISTREL_WINDOWS_TESTS=0 bash ...         skip the test run under Wine
#   VISTREL_JOBS=N bash ...                  N parallel jobs (default: every processor)
#   VISTREL_WINDOWS_SVG=0 bash ...           without Qt SVG: the editor's map exports PNG only
#   VISTREL_WINDOWS_SVG=1 bash ...           Qt SVG required: no source of it fails the run
#                                            (the default takes it where its source can be
#                                            had, and builds without it, saying so, where not)
#
# Debian ships no Qt for Windows, but it ships Qt's source. Qt's Core, Gui, Widgets,
# PrintSupport and Test modules, with the Windows and offscreen platform plugins and the
# Windows styles, are cross-built from Debian's own qt6-base source package with MinGW-w64,
# and Qt SVG (for the track map's SVG export) from its qt6-svg source package into the same
# prefix. Debian's source leaves out Wacom's wintab header, so Qt is built without tablet
# events (the editor has no use for them).
# Qt's host tools (moc, rcc, uic) come from the installed Linux Qt, which is why each
# source must be the very version of the installed qt6-base-dev and qt6-svg-dev. The result
# is kept in ${XDG_CACHE_HOME:-~/.cache}/vistrel/qt6-mingw-<version> and reused by later
# runs; each module has its own mark there (.complete for the base, .complete-svg for SVG),
# so that a cache made before SVG was needed gets SVG added to it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${VISTREL_JOBS:-$(nproc)}

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

bash scripts/deps.sh
bash scripts/deps.sh windows-editor

# The Linux Qt whose host tools serve the cross build, and the source of the same version.
qt_package_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)   # e.g. 6.4.2+dfsg-10
qt_version=${qt_package_version%%+*}                                   # e.g. 6.4.2
svg_package_version=$(dpkg-query -W -f='${Version}' qt6-svg-dev)      # e.g. 6.4.2-2
if [[ "${svg_package_version%%[-+]*}" != "$qt_version" ]]; then
  echo "qt6-svg-dev $svg_package_version is not of Qt $qt_version (qt6-base-dev $qt_package_version)" >&2
  exit 1
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vistrel
qt_prefix=$cache/qt6-mingw-$qt_version
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# apt-get source needs deb-src entries. A machine that has none gets them derived from its
# own Debian entries (same mirror, suites, components and key), never a fixed address.
ensure_source_entries() {
  if apt-get source --print-uris "$1" >/dev/null 2>&1; then
    return
  fi
  local list=/etc/apt/sources.list.d/vistrel-deb-src.sources
  echo "Adding source entries to $list, derived from the machine's Debian entries"
  {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
      [[ -f "$file" && "$file" != "$list" ]] || continue
      grep -q 'debian' "$file" || continue
      # deb822 stanzas: keep those of type deb, turned into deb-src.
      awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb/ && /debian/ {
             sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$file"
    done
    if [[ -f /etc/apt/sources.list ]]; then
      # One-line entries, written as deb822 stanzas.
      awk '$1 == "deb" && /debian/ {
             i = 2; opts = ""
             if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
             uri = $i; suite = $(i + 1); comps = ""
             for (j = i + 2; j <= NF; j++) comps = comps (comps ? " " : "") $j
             print "Types: deb-src\nURIs: " uri "\nSuites: " suite "\nComponents: " comps
             if (match(opts, /signed-by=[^] ]+/)) print "Signed-By: " substr(opts, RSTART + 10, RLENGTH - 10)
             print "" }' /etc/apt/sources.list
    fi
  } | $sudo tee "$list" >/dev/null
  $sudo apt-get update -qq
}

# The unpacked Debian source of package $1 at version $2 in the folder $3, fetched unless an
# interrupted build left it there; prints the source folder.
debian_source() {
  local package=$1 version=$2 work=$3 source=""
  if [[ -d "$work" ]]; then
    source=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
  fi
  if [[ -z "$source" ]]; then
    ensure_source_entries "$package=$version" >&2
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && apt-get source "$package=$version" >/dev/null)
    source=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name "$package-*" | head -n 1)
    [[ -n "$source" ]] || { echo "apt-get source left no $package folder in $work" >&2; exit 1; }
  fi
  echo "$source"
}

build_qtbase() {
  if [[ -f "$qt_prefix/.complete" ]]; then
    echo "=== Qt $qt_version for Windows: reusing $qt_prefix"
    return
  fi
  echo "=== Qt $qt_version for Windows from Debian's qt6-base $qt_package_version (takes long: see README)"
  # An interrupted build is taken up where it stopped: the source and build folders stay
  # until Qt is installed.
  local work=$cache/build-qt6-mingw-$qt_version
  local source
  source=$(debian_source qt6-base "$qt_package_version" "$work")

  # Qt 6.4.2's Windows platform plugin does not compile without OpenGL: one test of the
  # dynamic GL feature also needs OpenGL itself.
  sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
    "$source/src/plugins/platforms/windows/qwindowswindow.cpp"

  cmake -S "$source" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF \
    -DFEATURE_xml=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_sql_sqlite=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_printsupport=ON -DFEATURE_testlib=ON
  cmake --build "$work/build" -j "$jobs"
  cmake --install "$work/build"
  touch "$qt_prefix/.complete"
  rm -rf "$work"
}

# Qt SVG on top of that Qt: configured through the toolchain file that the base installed
# (it finds the prefix's Qt, with the Linux Qt's host tools, and loads ours, named here:
# the one it remembers is the path of the checkout that built the base, which may be gone).
# QSvgGenerator is all the editor uses; the SVG image and icon plugins are built with it,
# not shipped.
build_qtsvg() {
  if [[ -f "$qt_prefix/.complete-svg" ]]; then
    echo "=== Qt SVG $qt_version for Windows: reusing $qt_prefix"
    return
  fi
  echo "=== Qt SVG $qt_version for Windows from Debian's qt6-svg $svg_package_version"
  local work=$cache/build-qt6-svg-mingw-$qt_version
  local source
  if ! source=$(debian_source qt6-svg "$svg_package_version" "$work"); then
    if [[ "$with_svg" == 1 ]]; then
      echo "No source of qt6-svg $svg_package_version, and VISTREL_WINDOWS_SVG=1 asks for Qt SVG" >&2
      exit 1
    fi
    echo "WARNING: no source of qt6-svg $svg_package_version could be fetched: the editor for" >&2
    echo "WARNING: Windows is built without Qt SVG, and its track map exports PNG only" >&2
    rm -rf "$work"
    return 1
  fi
  cmake -S "$source" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  cmake --build "$work/build" -j "$jobs"
  cmake --install "$work/build"
  touch "$qt_prefix/.complete-svg"
  rm -rf "$work"
}

with_svg=${VISTREL_WINDOWS_SVG:-auto}
build_qt() {
  build_qtbase
  if [[ "$with_svg" != 0 ]]; then
    build_qtsvg || with_svg=0
  fi
}

build_qt
[[ "${1:-}" == "qt" ]] && exit 0

# The editor, the tool and their tests, built against that Qt.
build=$root/build-windows-editor
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DVISTREL_QT_PREFIX="$qt_prefix" \
  -DQT_HOST_PATH=/usr \
  -DVISTREL_BUILD_EDITOR=ON -DVISTREL_BUILD_TESTS=ON -DVISTREL_BUILD_BENCH=OFF \
  -DVISTREL_QT_SVG="$([[ "$with_svg" != 0 ]] && echo ON || echo OFF)" >/dev/null
cmake --build "$build" -j "$jobs"

# Wine of its own (the prefix in the build folder), finding Qt's and the compiler's DLLs.
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all
runtime_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
export WINEPATH="$qt_prefix/bin;$runtime_dir;$pthread_dir"
[[ -d $WINEPREFIX/drive_c ]] || wineboot -i >/dev/null 2>&1
# Qt's offscreen platform on Windows draws text with the fonts of one folder
# (QT_QPA_FONTDIR), not with the system's: the Linux build's own DejaVu fonts
# (fonts-dejavu-core), as Linux's offscreen runs draw with, through Wine's drive Z: (the
# Unix root). Wine passes no QT_ variable on, so the editor's tests take the folder from
# VISTREL_TEST_FONT_DIR.
export VISTREL_TEST_FONT_DIR=Z:/usr/share/fonts/truetype/dejavu
if [[ "${VISTREL_WINDOWS_TESTS:-1}" != 0 ]]; then
  echo "=== The tests under Wine (QT_QPA_PLATFORM=offscreen)"
  status=0
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$jobs" || status=$?
  wineserver -k 2>/dev/null || true
  ((status == 0)) || exit "$status"
fi

echo "=== The release archive"
(cd "$build" && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/vistrel-$version-win64.zip
cmake -DZIP="$zip" -DOBJDUMP=x86_64-w64-mingw32-objdump -P "$root/packaging/CheckWindowsZip.cmake"

# The archive on its own: unpacked into an empty folder and started with nothing but
# Wine's own DLLs on the path, the editor answers --version and the tool too.
smoke=$build/zip-smoke
rm -rf "$smoke"
mkdir -p "$smoke"
(cd "$smoke" && cmake -E tar xf "$zip")
(
  unset WINEPATH
  cd "$smoke"
  wine ./vistrel.exe --version | grep -q "^vistrel $version" || { echo "vistrel.exe from $zip does not start" >&2; exit 1; }
  wine ./vistrel-cli.exe --version | grep -q "$version" || { echo "vistrel-cli.exe from $zip does not start" >&2; exit 1; }
)
rm -rf "$smoke"
echo "=== $zip"
