#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vistrel need, when missing, in
# one apt-get call for every group asked for:
#
#   deps.sh                      the editor, the tool and their tests (the default group)
#   deps.sh windows              the Windows stage: the MinGW-w64 cross compiler, Wine to
#                                run its programs, and GoogleTest's source to build for it
#   deps.sh windows-editor       the same, and what building Qt from Debian's source needs
#   deps.sh package              the package stage's checks (lintian, desktop and
#                                AppStream validators, xdg-utils, man-db)
#   deps.sh base windows package several groups at once (scripts/run-tests.sh does this)
set -euo pipefail

base=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  help2man bash-completion shared-mime-info libfile-mimeinfo-perl man-db
  clang libclang-rt-14-dev clang-format clang-tidy
  fonts-dejavu-core locales
  poppler-utils
)
windows=(g++-mingw-w64-x86-64-posix wine wine64 googletest libcli11-dev nlohmann-json3-dev)
# scripts/build-windows.sh: the Windows stage's packages and what apt-get source and Qt's
# build need.
windows_editor=("${windows[@]}" gcc-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev xz-utils)
package=(dpkg-dev file lintian desktop-file-utils appstream shared-mime-info xdg-utils
  libfile-mimeinfo-perl man-db help2man bash-completion)

(($#)) || set -- base
packages=()
want_locale=false
for group in "$@"; do
  case "$group" in
    base) packages+=("${base[@]}") want_locale=true ;;
    windows) packages+=("${windows[@]}") ;;
    windows-editor) packages+=("${windows_editor[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *)
      echo "deps.sh: unknown group '$group' (base, windows, windows-editor, package)" >&2
      exit 2
      ;;
  esac
done

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi

missing=()
for package in $(printf '%s\n' "${packages[@]}" | sort -u); do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The editor's tests run once under a comma-decimal locale.
if $want_locale && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
