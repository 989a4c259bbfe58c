#!/usr/bin/env bash
# The package stage of scripts/run-tests.sh: makes the Debian package from the dev build
# (build/, which the main stage builds anyway), checks it with lintian, desktop-file-validate and appstreamcli, installs it
# into this machine with apt-get (which proves its dependencies), tries what it
# installed, and removes it again. Needs root or sudo, like scripts/deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get "$@"; }

# The tools of the checks (one apt-get call for all that is missing).
bash scripts/deps.sh base package

echo "--- Building the package from the dev build (build/)"
# The package is made from the build that the main stage makes anyway: RelWithDebInfo,
# hardened as Debian builds its packages, stripped by cpack. Only what the package holds is
# built here when the main stage has not run.
cmake --preset dev -DVISTREL_MANPAGES=ON >/dev/null
cmake --build --preset dev -j "$(nproc)" --target vistrel vistrel-cli vistrel-manpage vistrel-cli-manpage \
  package-changelog
rm -f build/vistrel_*.deb
(cd build && cpack -G DEB >/dev/null)
debs=(build/vistrel_*_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "cpack made no single vistrel_<version>_<arch>.deb" >&2
  exit 1
fi
deb=$PWD/${debs[0]}
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "--- lintian"
# Errors fail the stage; warnings and notes are printed (README.md lists those that stay).
lintian --info --display-info --fail-on error "$deb"

echo "--- desktop-file-validate and appstreamcli, on the files as packaged"
root=$(mktemp -d)
sample=$(mktemp -d)
installed=false
cleanup() {
  rm -rf "$root" "$sample"
  if $installed; then apt_get remove -y -qq vistrel >/dev/null || true; fi
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/io.github.kelto.Vistrel.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.kelto.Vistrel.metainfo.xml"
# The launchable of the metainfo file must be the desktop entry of the package.
appstreamcli validate-tree --no-net "$root"

echo "--- Installing the package"
if dpkg-query -W -f='${Status}' vistrel 2>/dev/null | grep -q "install ok installed"; then
  apt_get remove -y -qq vistrel
fi
installed=true
if ! apt_get install -y "$deb"; then
  # The package lists may be missing or old on a fresh machine.
  apt_get update -qq
  apt_get install -y "$deb"
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_output() { # wanted output, command...
  local want=$1 got
  shift
  got=$("$@" 2>&1) || fail "$* failed: $got"
  [[ $got == "$want" ]] || fail "$*: got '$got', want '$want'"
}
expect_output "vistrel-cli 1.0" /usr/bin/vistrel-cli --version
expect_output "vistrel 1.0" env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen /usr/bin/vistrel --version
expect_output "/usr/share/man/man1/vistrel-cli.1.gz" man -w vistrel-cli
expect_output "/usr/share/man/man1/vistrel.1.gz" man -w vistrel
# bash-completion loads the completion on first use.
expect_output "complete -F _comp_vistrel_cli vistrel-cli" bash -c \
  'source /usr/share/bash-completion/bash_completion; __load_completion vistrel-cli; complete -p vistrel-cli'
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [[ -f /usr/share/icons/hicolor/$size/apps/vistrel.png ]] || fail "no $size icon"
done
[[ -f /usr/share/icons/hicolor/scalable/apps/vistrel.svg ]] || fail "no scalable icon"

# The file type, as the desktop sees it through xdg-mime.
printf 'MACT\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00' >"$sample/monza.cam"
printf '\x02\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00' >"$sample/other.cam"
printf '\x02\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00' >"$sample/monza.dat"
expect_output "application/x-gpl-camera" xdg-mime query filetype "$sample/monza.cam"
for file in other.cam monza.dat; do
  type=$(xdg-mime query filetype "$sample/$file")
  [[ $type != application/x-gpl-camera ]] || fail "xdg-mime gives $file the camera type"
done
expect_output "io.github.kelto.Vistrel.desktop" xdg-mime query default application/x-gpl-camera

echo "--- Removing the package"
apt_get remove -y vistrel
installed=false
for file in /usr/bin/vistrel /usr/bin/vistrel-cli /usr/share/applications/io.github.kelto.Vistrel.desktop; do
  [[ ! -e $file ]] || fail "$file is still there after removing the package"
done

if ((failures)); then
  echo "package stage: $failures check(s) failed" >&2
  exit 1
fi
echo "package stage: $(basename "$deb") built, checked, installed, tried and removed"
