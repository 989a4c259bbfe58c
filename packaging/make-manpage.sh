#!/usr/bin/env bash
# Makes a program's manual page from its own --help and --version with help2man, so that
# the page always says what the program says.
#
#   make-manpage.sh OUTPUT.1.gz PROGRAM "what it is" [--commands] [INCLUDE.h2m ...]
#
# --commands: the program has subcommands in the way of CLI11 ("Subcommands:" in its
# --help); every command, down to the last level, gets its --help in a section COMMANDS.
# The INCLUDE files add sections that no --help holds (examples, see also).
set -euo pipefail

output=$1 program=$2 description=$3
shift 3
commands=false
if [[ ${1-} == --commands ]]; then
  commands=true
  shift
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text for a no-fill block of *roff: backslashes and minus signs escaped, no line taken
# for a request.
roff_text() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

# The names listed under "Subcommands:" in a --help text.
subcommands_of() {
  "$program" "$@" --help | awk '
    /^Subcommands:/ { inside = 1; next }
    inside && /^[^ ]/ { inside = 0 }
    inside && /^  [^ ]/ { print $1 }'
}

# One subsection per command that does the work, in the order of the --help texts. The
# closing lines that every command repeats ("Exit status: ...") are left out.
describe_commands() {
  local name
  for name in $(subcommands_of "$@"); do
    if [[ -n $(subcommands_of "$@" "$name") ]]; then
      describe_commands "$@" "$name"
    else
      printf '.SS "%s"\n.nf\n' "$(printf '%s' "$*${*:+ }$name" | roff_text)"
      "$program" "$@" "$name" --help | sed '/^Exit status:/,$d' | roff_text
      printf '.fi\n'
    fi
  done
}

includes=()
if $commands; then
  {
    echo '[COMMANDS]'
    describe_commands
  } >"$work/commands.h2m"
  if [[ $(wc -l <"$work/commands.h2m") -le 1 ]]; then
    echo "make-manpage.sh: $program lists no subcommands" >&2
    exit 1
  fi
  includes+=(--include="$work/commands.h2m")
fi
for include in "$@"; do
  includes+=(--include="$include")
done

help2man --no-info --section=1 --name="$description" "${includes[@]}" \
  --output="$work/page.1" "$program"
# The paragraph "Exit status: ..." (or the heading "Exit status:") of the --help text
# becomes the section EXIT STATUS.
sed -i -e 's/^\.SS "Exit status:"$/.SH "EXIT STATUS"/' \
  -e 's/^Exit status: \(.*\)$/.SH "EXIT STATUS"\n\1/' "$work/page.1"
grep -q '^\.SH "EXIT STATUS"' "$work/page.1" || {
  echo "make-manpage.sh: the --help of $program tells no exit status" >&2
  exit 1
}
gzip -9n -c "$work/page.1" >"$output.tmp"
mv "$output.tmp" "$output"
