#!/usr/bin/env bash
# TESSELITE_EXPECT through the program: the line after each run that has an expectation,
# the closing counts, the exit status, the summary's members and the bad files and lines.
# Usage: check_expect.sh TESSELITE
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Row 1: accepts aaa.in, refuses the words of bad.in. Row 2: two dead ends. Row 3: loops
# until the bound. Row 4: a states file that is missing, so none of its sets runs.
# shellcheck source=../settings/fixture.sh
source "$here/../settings/fixture.sh"
bounded=(TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=50)

# Every expectation met: a line after each run, the counts, status 0. Comments, blank
# lines, tabs and a carriage return before the line end are no lines of their own.
printf '# row set verdict\n1 1 ACCEPTED # three steps\n\n2\t1  REJECTED\r\n   \n3 1 UNDECIDED\n' >all.exp
run all "${bounded[@]}" TESSELITE_EXPECT=all.exp -- metafile
status_is all 0
has all.out $'\t< Run 1.1 > Expectation met : ACCEPTED (line 2)'
has all.out $'\t< Run 2.1 > Expectation met : REJECTED (line 4)'
has all.out $'\t< Run 3.1 > Expectation met : UNDECIDED (line 6)'
lacks all.out 'Run 1.2 > Expectation'
has all.out $'\t---> EXPECTATIONS : 3 met, 0 not met, 0 never ran'
grep -q -F ', expect <all.exp>' all.out || fail "the settings line does not name the file"
# The line closes the set's frame; the counts close the last row and precede the banner.
grep -A2 -F 'Run 2.1 > Expectation met' all.out | tail -1 | grep -q -F '%%====' ||
  fail "the line after a run does not close its set"
awk '/---> EXPECTATIONS/ { found = 1; next } found && NF { print; exit }' all.out |
  grep -q -x -F $'\t#===========================================================' ||
  fail "the banner does not follow the counts"

# Some not met, some never ran (a row that fails, a row the metafile lacks): status 3,
# after all the output.
printf '1 1 ACCEPTED\n1 2 REJECTED\n2 1 ACCEPTED\n9 9 ACCEPTED\n3 1 UNDECIDED\n4 1 REJECTED\n' \
  >some.exp
run some "${bounded[@]}" TESSELITE_EXPECT=some.exp TESSELITE_SUMMARY=runs.jsonl -- metafile
status_is some 3
has some.out $'\t< Run 1.2 > Expectation NOT met : expected REJECTED, got INVALID (line 2)'
has some.out $'\t< Run 2.1 > Expectation NOT met : expected ACCEPTED, got REJECTED (line 3)'
has some.out $'\t---> EXPECTATIONS : 2 met, 2 not met, 2 never ran : row 4 set 1 (line 6), row 9 set 9 (line 4)'
grep -q -F '# FINISH' some.out || fail "status 3 without the FINISH banner"
if command -v jq >/dev/null; then
  got=$(jq -s -c 'map([.machine, .expected, .met])' runs.jsonl)
  [ "$got" = '[[1,"ACCEPTED",true],[1,"REJECTED",false],[2,"ACCEPTED",false],[3,"UNDECIDED",true],[4,null,null]]' ] ||
    fail "summary: $got"
  [ "$(jq -s -r '.[0] | keys_unsorted | .[-2:] | join(" ")' runs.jsonl)" = "expected met" ] ||
    fail "summary: expected and met do not close the object"
fi
# Without the setting the summary has neither member, and the output no such line.
run plain "${bounded[@]}" TESSELITE_SUMMARY=plain.jsonl -- metafile
status_is plain 0
lacks plain.out 'Expectation'
lacks plain.out 'EXPECTATIONS'
lacks plain.jsonl '"expected"'

# ROW is the metafile row; the line after the run labels it as the trace does, which
# numbers only the machines built.
printf 'd.dsc 1 missing.sta m.abt loop.rul a.in\nd.dsc 1 m.sta m.abt steps.rul aaa.in\n' >second.meta
printf '2 1 ACCEPTED\n' >second.exp
run second TESSELITE_EXPECT=second.exp -- second.meta
status_is second 0
has second.out $'\t< Run 1.1 > Expectation met : ACCEPTED (line 1)'

# A metafile that cannot be used: nothing ran.
printf '1 1 ACCEPTED\n' >one.exp
run nometa TESSELITE_EXPECT=one.exp -- no-such-metafile
status_is nometa 3
has nometa.out $'\t---> EXPECTATIONS : 0 met, 0 not met, 1 never ran : row 1 set 1 (line 1)'
# An empty file expects nothing, so nothing fails.
: >none.exp
run none "${bounded[@]}" TESSELITE_EXPECT=none.exp -- metafile
status_is none 0
has none.out $'\t---> EXPECTATIONS : 0 met, 0 not met, 0 never ran'

# A write error and a signal keep their own status.
env TESSELITE_EXPECT=one.exp "$bin" metafile >/dev/full 2>full.err
[ $? -eq 1 ] || fail "write error: status not 1"
env TESSELITE_EXPECT=one.exp TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=4000000000 TESSELITE_ACCELERATE=off \
  "$bin" loop.meta >signal.out 2>signal.err &
pid=$!
sleep 0.3
kill -s TERM "$pid"
wait "$pid"
[ $? -eq 143 ] || fail "signal: status not 143"
has signal.out $'\t< Run 1.1 > Expectation NOT met : expected ACCEPTED, got UNDECIDED (line 1)'
has signal.out $'\t---> EXPECTATIONS : 0 met, 1 not met, 0 never ran'

# A file that cannot be read and a bad line are bad settings: one line that names the
# file and the line, status 2, nothing run.
form='must be ROW SET VERDICT, ROW and SET numbers from 1, VERDICT ACCEPTED, REJECTED or UNDECIDED'
bad_cases=(
  "1 1 ACCEPTED\n1 0 REJECTED\n|line 2 <1 0 REJECTED> : $form"
  "# three fields\n\n1 1 accepted\n|line 3 <1 1 accepted> : $form"
  "1 1\n|line 1 <1 1> : $form"
  "1 1 ACCEPTED 2\n|line 1 <1 1 ACCEPTED 2> : $form"
  "x 1 ACCEPTED\n|line 1 <x 1 ACCEPTED> : $form"
  "+1 1 ACCEPTED\n|line 1 <+1 1 ACCEPTED> : $form"
  "1 18446744073709551616 ACCEPTED\n|line 1 <1 18446744073709551616 ACCEPTED> : $form"
  "2 1 REJECTED\n1 1 ACCEPTED\n2 1 ACCEPTED\n|line 3 <2 1 ACCEPTED> : row 2, set 1 is expected on line 1 already"
)
for c in "${bad_cases[@]}"; do
  printf "${c%%|*}" >bad.exp
  run bad TESSELITE_EXPECT=bad.exp -- metafile
  status_is bad 2
  grep -q -x -E "\[ settings    , +[0-9]+ \] FATAL ERROR : Illegal value of TESSELITE_EXPECT <bad.exp> : .*" bad.err ||
    fail "bad line: standard error holds <$(cat bad.err)>"
  grep -q -F -- "FATAL ERROR : Illegal value of TESSELITE_EXPECT <bad.exp> : ${c#*|}" bad.out ||
    fail "bad line <${c%%|*}>: $(grep -F 'FATAL' bad.out)"
  lacks bad.out 'File metafile'
done
for missing in no-such.exp .; do
  run unreadable TESSELITE_EXPECT=$missing -- metafile
  status_is unreadable 2
  grep -q -F "FATAL ERROR : Illegal value of TESSELITE_EXPECT <$missing> : must be the name of a file of lines ROW SET VERDICT that can be read (" \
    unreadable.out || fail "unreadable $missing: $(grep -F FATAL unreadable.out)"
done

[ "$failures" -eq 0 ] || exit 1
echo "expect: passed"
