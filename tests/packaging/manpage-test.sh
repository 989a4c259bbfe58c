#!/usr/bin/env bash
# The manual pages as built: every command of vistrel-cli and every option of every
# --help is in its page, the sections EXIT STATUS and EXAMPLES are there, and man
# renders the pages without a warning.
#   manpage-test.sh path/to/vistrel-cli vistrel-cli.1.gz path/to/vistrel vistrel.1.gz
set -o pipefail
export LC_ALL=C.UTF-8
cli=$(realpath "$1") cli_page=$2 vistrel=$(realpath "$3") vistrel_page=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A page as man shows it, 200 columns wide so that no option is broken across lines.
render() {
  MANWIDTH=200 man --warnings -E UTF-8 -l "$1" 2>"$work/warnings"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sets text to the rendered page and checks its sections.
check_page() { # page, program
  local page=$1 section
  render "$page" >"$work/page" || fail "man could not render $page"
  text=$(<"$work/page")
  [[ ! -s $work/warnings ]] || fail "man warns about $page: $(<"$work/warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || fail "$page has no section $section"
  done
  grep -q "^ *$(basename "$2") - " <<<"$text" || fail "$page: no NAME line for $2"
}

subcommands_of() {
  "$cli" "$@" --help | awk '/^Subcommands:/ { inside = 1; next }
    inside && /^[^ ]/ { inside = 0 }
    inside && /^  [^ ]/ { print $1 }'
}
options_of() {
  "$@" --help | awk '/^Options:/ { inside = 1; next }
    inside && /^[^ ]/ { inside = 0 }
    inside && /^  -/ { print $1 }' | tr ',' '\n' | grep -v '^$'
}

check_page "$cli_page" "$cli"
cli_text=$text
check_leaves() {
  local name option
  local -a names
  mapfile -t names < <(subcommands_of "$@")
  if ((${#names[@]} == 0)); then
    grep -qx "   $*" <<<"$cli_text" || fail "vistrel-cli(1) has no subsection '$*'"
    for option in $(options_of "$cli" "$@"); do
      grep -q -- "$option" <<<"$cli_text" || fail "vistrel-cli(1) lacks $option of '$*'"
    done
    grep -qF -- "$("$cli" "$@" --help | grep '^Usage:')" <<<"$cli_text" ||
      fail "vistrel-cli(1) lacks the usage of '$*'"
    return
  fi
  for name in "${names[@]}"; do
    check_leaves "$@" "$name"
  done
}
for name in $(subcommands_of); do
  check_leaves "$name"
done
[[ -n $(subcommands_of) ]] || fail "vistrel-cli --help lists no commands"
for option in $(options_of "$cli"); do
  grep -q -- "$option" <<<"$cli_text" || fail "vistrel-cli(1) lacks $option"
done
grep -q "0 on success, 1 when the work failed" <<<"$cli_text" || fail "vistrel-cli(1): no exit statuses"

check_page "$vistrel_page" "$vistrel"
vistrel_text=$text
for option in $(options_of env -u DISPLAY -u WAYLAND_DISPLAY "$vistrel"); do
  grep -q -- "$option" <<<"$vistrel_text" || fail "vistrel(1) lacks $option"
done
grep -qF "vistrel tracks/monza/monza.cam" <<<"$vistrel_text" || fail "vistrel(1): no examples"

((failures == 0)) && echo "manual pages: all checks passed"
exit $((failures > 0))
