#!/usr/bin/env bash
# The built editor on its command line: --help and --version print and exit 0 with no
# display at all (no window may be opened); an unknown option or two paths print the
# usage on standard error and exit 1 instead of being opened as files.
#   editor-command-line-test.sh path/to/vistrel
set -uo pipefail
vistrel=$(realpath "$1")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A profile of its own, so that nothing of the user's is read or written.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$work/runtime"

# Exit status, standard output, standard error of one run with a 10 second limit.
run() {
  timeout 10 "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(<"$work/out") err=$(<"$work/err")
}

# No display: Qt would abort if it tried to open one.
for arguments in "--version" "-v" "--help" "-h"; do
  # shellcheck disable=SC2086
  run env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vistrel" $arguments
  [[ $status -eq 0 ]] || fail "vistrel $arguments: exit status $status, stderr: $err"
  [[ -z $err ]] || fail "vistrel $arguments wrote to standard error: $err"
  case $arguments in
    -v | --version) [[ $out == "vistrel 1.0" ]] || fail "vistrel $arguments printed: $out" ;;
    *) [[ $out == "Usage: vistrel [options] [camera-file]"* && $out == *"--version"* && $out == *"Exit status:"* ]] ||
      fail "vistrel $arguments printed: $out" ;;
  esac
done

# Qt's own options are taken out before the editor reads the rest.
run env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vistrel" -platform offscreen --version
[[ $status -eq 0 && $out == "vistrel 1.0" ]] || fail "vistrel -platform offscreen --version: $status, $out $err"

# Refused command lines: the usage, no window, exit status 1. The files named do not
# exist: had they been taken for camera files, the editor would show an error box
# and wait (the time limit would end it with 124).
cd "$work" || exit 1
for arguments in "--bogus" "--bogus monza.cam" "-x" "a.cam b.cam"; do
  # shellcheck disable=SC2086
  run env QT_QPA_PLATFORM=offscreen "$vistrel" $arguments
  [[ $status -eq 1 ]] || fail "vistrel $arguments: exit status $status (want 1)"
  [[ -z $out ]] || fail "vistrel $arguments wrote to standard output: $out"
  [[ $err == *"Usage: vistrel [options] [camera-file]"* ]] || fail "vistrel $arguments: no usage in: $err"
  [[ ! -e $work/monza.cam && ! -e $work/a.cam ]] || fail "vistrel $arguments made a file"
done
run env QT_QPA_PLATFORM=offscreen "$vistrel" --bogus
[[ $err == *"Unknown option 'bogus'."* ]] || fail "vistrel --bogus does not name the option: $err"

((failures == 0)) && echo "editor command line: all checks passed"
exit $((failures > 0))
