#!/usr/bin/env bash
# The MIME type of camera files in a private shared-mime-info database: a file that
# begins with the camera file id (the word TCAM, bytes "MACT") is
# application/x-gpl-camera; another .cam file, a track archive (.dat) and a text file
# are not. The desktop entry names the type.
#   mime-test.sh vistrel-mime.xml io.github.kelto.Vistrel.desktop
set -uo pipefail
xml=$(realpath "$1") desktop=$(realpath "$2")
for tool in update-mime-database mimetype; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps.sh installs it)"
    exit 77
  fi
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share/mime/packages" "$work/files"
cp "$xml" "$work/share/mime/packages/vistrel.xml"
XDG_DATA_HOME=$work/share XDG_DATA_DIRS=$work/share:/usr/share update-mime-database "$work/share/mime" || fail "update-mime-database refused the file"

cd "$work/files" || exit 1
# id, camera counts (TV1, TV2) and a few zero bytes: the start of a real camera file.
printf 'MACT\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00' >monza.cam
cp monza.cam MONZA.CAM
cp monza.cam camera-without-extension
printf 'TCAM\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00' >reversed.cam
printf '\x02\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00' >other.cam
printf '\x02\x00\x00\x00\x05\x00\x00\x00\x00\x00\x00\x00' >monza.dat
printf 'camera notes\n' >notes.cam

expect() { # file, type wanted (or !type not wanted)
  local type
  type=$(XDG_DATA_HOME=$work/share XDG_DATA_DIRS=$work/share:/usr/share mimetype --brief "$1")
  if [[ $2 == !* ]]; then
    [[ $type != "${2#!}" ]] || fail "$1 was given $type"
  else
    [[ $type == "$2" ]] || fail "$1 is $type, not $2"
  fi
}
expect monza.cam application/x-gpl-camera
expect MONZA.CAM application/x-gpl-camera
expect camera-without-extension application/x-gpl-camera
expect reversed.cam '!application/x-gpl-camera'
expect other.cam '!application/x-gpl-camera'
expect monza.dat '!application/x-gpl-camera'
expect notes.cam '!application/x-gpl-camera'

grep -qx 'MimeType=application/x-gpl-camera;' "$desktop" || fail "$desktop does not name the type"
grep -q '^Exec=vistrel %f$' "$desktop" || fail "$desktop does not pass the file to vistrel"

((failures == 0)) && echo "MIME type: all checks passed"
exit $((failures > 0))
