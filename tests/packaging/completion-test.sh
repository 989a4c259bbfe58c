#!/usr/bin/env bash
# The bash completion of vistrel-cli: sourced into bash with bash-completion, asked with
# COMP_WORDS and COMP_CWORD as bash asks it, answers in COMPREPLY. Besides a table of
# cases, every command and option that vistrel-cli --help lists must be offered, so that
# the completion cannot fall behind the tool.
#   completion-test.sh path/to/vistrel-cli path/to/vistrel-cli.bash-completion
set -o pipefail
export LC_ALL=C
cli=$(realpath "$1") completion=$(realpath "$2")
bash_completion=/usr/share/bash-completion/bash_completion
if [[ ! -r $bash_completion ]]; then
  echo "SKIP: bash-completion is not installed (scripts/deps.sh installs it)"
  exit 77
fi
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/files"
ln -s "$cli" "$work/bin/vistrel-cli"
PATH=$work/bin:$PATH
cd "$work/files" || exit 1
# A track folder with its archive (made by the tool), and files of every kind.
mkdir -p tracks/monza out
printf 'MACT\x00\x00\x00\x00\x00\x00\x00\x00' >tracks/monza/monza.cam
printf 'track\n' >tracks/monza/monza.trk
"$cli" dat pack tracks/monza >/dev/null || fail "dat pack failed"
printf 'MACT' >lap.cam
printf 'MACT' >PIT.CAM
printf '\x02\x00\x00\x00' >lap.dat
printf '{}' >cams.json
printf 'x\n' >cams.csv
printf 'x\n' >notes.txt

# bash-completion and the completion under test, as an interactive shell has them.
# shellcheck disable=SC1090
source "$bash_completion"
# shellcheck disable=SC1090
source "$completion"

# The words as bash splits them (the last one being completed); prints COMPREPLY
# sorted, one per line.
complete_words() {
  (
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _comp_vistrel_cli vistrel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
  )
}

# line ("|" marks the end of the word being completed) and the answer wanted.
expect() {
  local line=$1 want=$2 got
  local -a words
  read -ra words <<<"${line%|}"
  [[ $line == *" |" ]] && words+=("")
  got=$(complete_words "${words[@]}" | paste -sd' ')
  [[ $got == "$want" ]] || fail "'${line%|}': got '$got', want '$want'"
}

expect 'vistrel-cli |' 'cam dat track'
expect 'vistrel-cli -|' '--help --version -h'
expect 'vistrel-cli cam |' 'check diff export import show'
expect 'vistrel-cli dat |' 'extract list pack'
expect 'vistrel-cli track |' 'info map'
expect 'vistrel-cli cam show |' 'PIT.CAM lap.cam lap.dat out tracks'
expect 'vistrel-cli cam check tracks/monza/|' 'tracks/monza/monza.cam tracks/monza/monza.dat'
expect 'vistrel-cli cam show lap.cam |' ''
expect 'vistrel-cli cam diff lap.cam |' 'PIT.CAM lap.cam lap.dat out tracks'
expect 'vistrel-cli cam diff -|' '--by-index --exact --help --json -h'
expect 'vistrel-cli cam export --format |' 'csv json'
expect 'vistrel-cli cam export --format=j|' 'json'
expect 'vistrel-cli cam export lap.cam -o |' 'cams.csv cams.json out tracks'
expect 'vistrel-cli cam import |' 'cams.csv cams.json out tracks'
expect 'vistrel-cli cam import cams.json |' 'PIT.CAM lap.cam out tracks'
expect 'vistrel-cli cam import --format csv cams.csv l|' 'lap.cam'
expect 'vistrel-cli track info |' 'out tracks'
expect 'vistrel-cli track map |' 'lap.dat out tracks'
expect 'vistrel-cli track map tracks/monza -o |' 'out tracks'
expect 'vistrel-cli dat list |' 'lap.dat out tracks'
expect 'vistrel-cli dat pack |' 'out tracks'
expect 'vistrel-cli dat extract |' 'lap.dat out tracks'
expect 'vistrel-cli dat extract -C |' 'out tracks'
expect 'vistrel-cli dat extract tracks/monza/monza.dat |' 'monza.cam monza.trk'
expect 'vistrel-cli dat extract -C out tracks/monza/monza.dat monza.c|' 'monza.cam'
expect 'vistrel-cli frobnicate |' ''

# Every command and option of vistrel-cli --help.
subcommands_of() {
  "$cli" "$@" --help | awk '/^Subcommands:/ { inside = 1; next }
    inside && /^[^ ]/ { inside = 0 }
    inside && /^  [^ ]/ { print $1 }'
}
options_of() {
  "$cli" "$@" --help | awk '/^Options:/ { inside = 1; next }
    inside && /^[^ ]/ { inside = 0 }
    inside && /^  -/ { print $1 }' | tr ',' '\n'
}
check_command() {
  local offered name option
  offered=" $(complete_words vistrel-cli "$@" - | paste -sd' ') "
  for option in $(options_of "$@"); do
    [[ $offered == *" $option "* ]] || fail "'vistrel-cli $* -' does not offer $option"
  done
  local -a names
  mapfile -t names < <(subcommands_of "$@")
  if ((${#names[@]})); then
    offered=" $(complete_words vistrel-cli "$@" '' | paste -sd' ') "
    for name in "${names[@]}"; do
      [[ $offered == *" $name "* ]] || fail "'vistrel-cli $* ' does not offer the command $name"
      check_command "$@" "$name"
    done
  fi
}
check_command
[[ -n $(subcommands_of cam) ]] || fail "no subcommands found in vistrel-cli cam --help"

((failures == 0)) && echo "bash completion: all checks passed"
exit $((failures > 0))
