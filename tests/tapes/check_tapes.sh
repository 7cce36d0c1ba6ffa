#!/usr/bin/env bash
# A transitions file rejected for a machine of many tapes: the message names the field count,
# and the numbered structure that follows lists every field of a machine that can exist (1000
# tapes: 3002 fields), but abbreviates a tape count whose 3n + 2 fields no line of 1 GiB
# could hold.
# Usage: check_tapes.sh TESSELITE
set -uo pipefail
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

printf 'many tapes\n' >m.dsc
printf 'q0\nqf\nq1\n' >m.sta
printf 'B\nx\na\n' >m.abt
# One rule of 5 fields, as for one tape.
printf 'q0 a qf a N\n' >m.rul
printf 'a\n' >m.in

# The field lines of the numbered structure for n tapes, from `first` tapes on each side of
# the line of full stops that stands for the rest (all of them when `first` is n).
field() { printf '    Field#%4s : %s\n' "$1" "$2"; }
numbered() {  # numbered N FIRST LAST
  local n=$1 first=$2 last=$3 k
  field 0 'current state'
  for ((k = 0; k < first; k++)); do field $((k + 1)) "current symbol on tape#$k"; done
  [ "$last" -gt 0 ] && echo '    ....................'
  for ((k = n - last; k < n; k++)); do field $((k + 1)) "current symbol on tape#$k"; done
  field $((n + 1)) 'next state'
  for ((k = 0; k < first; k++)); do
    field $((n + 2 + 2 * k)) "next symbol    on tape#$k"
    field $((n + 3 + 2 * k)) "shift          on tape#$k"
  done
  [ "$last" -gt 0 ] && echo '    ....................'
  for ((k = n - last; k < n; k++)); do
    field $((n + 2 + 2 * k)) "next symbol    on tape#$k"
    field $((n + 3 + 2 * k)) "shift          on tape#$k"
  done
}

# The lines between the separator after "Number of tapes = N" and the closing line.
shown_fields() {
  awk '/^    Number of tapes = / { found = 1; getline; next }
    found && /^   =/ { exit }
    found { print }' "$1"
}

check() {  # check NAME TAPES FIRST LAST
  local name=$1 n=$2
  printf 'm.dsc %s m.sta m.abt m.rul m.in\n' "$n" >"$name.meta"
  "$bin" "$name.meta" >"$name.out"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name: exit status $status"
  sed -E 's/^\[ run         , +[0-9]+ \]/[ run         , ### ]/' "$name.out" >"$name.masked"
  local message
  message=$(printf '%s\n' \
    '[ run         , ### ] FATAL ERROR : Transitions file <m.rul>' \
    '                      Row#1 ---> Invalid number of fields' \
    "                      Must be (for Nondeterministic Turing Machine with $n tapes) $((3 * n + 2)), actually - 5")
  [[ $(cat "$name.masked") == *"$message"* ]] || fail "$name: no field-count message"
  grep -q -F -x "    Number of tapes = $n" "$name.out" || fail "$name: no numbered structure"
  diff <(numbered "$n" "$3" "$4") <(shown_fields "$name.out") >"$name.diff" ||
    fail "$name: the numbered fields differ: $(head -n 5 "$name.diff")"
  grep -q -F 'FATAL ERROR : Can'"'"'t invoke this Nondeterministic Turing Machine' "$name.out" ||
    fail "$name: the row does not end as a rejected one"
}

# A real machine: every field is listed.
check thousand 1000 1000 0
[ "$(shown_fields thousand.out | wc -l)" -eq 3002 ] || fail "thousand: not 3002 field lines"
# The largest count a metafile takes: the first three tapes and the last.
check most 4294967295 3 1

exit $((failures > 0))
