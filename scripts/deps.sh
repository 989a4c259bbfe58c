#!/usr/bin/env bash
# Installs the Debian packages that building and testing Vistrel need, when missing.
# "deps.sh windows" installs what the Windows stage needs: the MinGW-w64 cross compiler,
# Wine to run its programs, and GoogleTest's source to build for the target;
# "deps.sh windows-editor" adds what building Qt from Debian's source needs.
set -euo pipefail

if [[ ${1:-} == windows ]]; then
  packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest libcli11-dev nlohmann-json3-dev)
elif [[ ${1:-} == windows-editor ]]; then
  # scripts/build-windows.sh: the same, and what apt-get source and Qt's build need.
  packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev xz-utils
    wine wine64 googletest libcli11-dev nlohmann-json3-dev)
else
packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6 qt6-svg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  help2man bash-completion shared-mime-info libfile-mimeinfo-perl man-db
  clang libclang-rt-14-dev clang-format clang-tidy
  fonts-dejavu-core locales
  poppler-utils
)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[[ ${1:-} == windows* ]] && exit 0

# The editor's tests run once under a comma-decimal locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
