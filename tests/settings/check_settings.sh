#!/usr/bin/env bash
# The TESSELITE_* settings through the program: bad values, the settings line, the bounds
# at their edges, the trace modes, the summary, the pictures, the threads and the progress
# line.
# Usage: check_settings.sh TESSELITE
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=fixture.sh
source "$here/fixture.sh"

# Bad values: one message line naming the variable, then the FINISH banner; status 2.
bad=(TESSELITE_MAX_CONFIGURATIONS=0 TESSELITE_MAX_CONFIGURATIONS=18446744073709551616
  TESSELITE_MAX_MEMORY=12X TESSELITE_MAX_MEMORY= TESSELITE_TRACE=some
  TESSELITE_SUMMARY=no/such/folder/s.jsonl TESSELITE_DOT=metafile/pictures TESSELITE_PROGRESS=yes
  TESSELITE_DOT_MAX_CONFIGURATIONS=0 TESSELITE_EXPECT=no-such-file)
for setting in "${bad[@]}"; do
  run bad "$setting" -- metafile
  status_is bad 2
  grep -q -E "^\[ settings    , +[0-9]+ \] FATAL ERROR : Illegal value of ${setting%%=*} <" bad.out ||
    fail "$setting: no message naming the variable"
  lacks bad.out 'File metafile'
  grep -q -F '# FINISH' bad.out || fail "$setting: no FINISH banner"
done

# A bad value's line goes to standard error too, alone.
run bad TESSELITE_TRACE=some -- metafile
grep -q -x -E '\[ settings    , +[0-9]+ \] FATAL ERROR : Illegal value of TESSELITE_TRACE <some> : must be full, last, none or path' bad.err ||
  fail "bad value: standard error holds <$(cat bad.err)>"
[ "$(wc -l <bad.err)" -eq 1 ] || fail "bad value: more than one line on standard error"
# A name that is no setting is a bad setting too, and the message names the closest one;
# an empty value is set all the same.
for misspelt in TESSELITE_SUMARY=runs.jsonl TESSELITE_trace=none TESSELITE_DOTS=; do
  run unknown "$misspelt" -- metafile
  status_is unknown 2
  case $misspelt in
    *SUMARY*) closest=TESSELITE_SUMMARY ;;
    *trace*) closest=TESSELITE_TRACE ;;
    *) closest=TESSELITE_DOT ;;
  esac
  message="FATAL ERROR : Unknown setting ${misspelt%%=*} : did you mean $closest?"
  grep -q -F -- "$message" unknown.out || fail "$misspelt: no message on standard output"
  grep -q -F -- "$message" unknown.err || fail "$misspelt: no message on standard error"
  lacks unknown.out 'File metafile'
done

# No setting: no settings line. Any setting: the line lists all of them.
run plain -- -- steps.meta
status_is plain 0
lacks plain.out 'SETTINGS'
run line TESSELITE_TRACE=last -- steps.meta
has line.out $'\t---> SETTINGS : max configurations 10000000, max memory 2147483648 bytes, max definition memory 2147483648 bytes, trace last, summary (none), summary words all, table (none), dot (none), dot max configurations 5000, spacetime (none), progress auto, expect (none), merge off, accelerate on, threads 1, jobs 1'

# The configuration bound counts the initial configuration: a bound of 1 stops before
# it, and the run of four configurations needs a bound of 5 to reach its halting one.
limit_line() { echo "WARNING     : Computation stopped : limit of $1 configurations reached"; }
run one TESSELITE_MAX_CONFIGURATIONS=1 -- steps.meta
lacks one.out 'Initial Configuration'
grep -q -F "$(limit_line 1)" one.out || fail "bound 1: no warning"
grep -q -F 'Result : Input word(s) UNDECIDED' one.out || fail "bound 1: not undecided"
run four TESSELITE_MAX_CONFIGURATIONS=4 -- steps.meta
grep -q -F "$(limit_line 4)" four.out || fail "bound 4: no warning"
count four.out 'Configuration#' 2
run five TESSELITE_MAX_CONFIGURATIONS=5 -- steps.meta
lacks five.out 'Computation stopped'
grep -q -F 'Result : Input word(s) ACCEPTED' five.out || fail "bound 5: not accepted"
# A memory bound below what the initial configuration takes stops at once.
run memory TESSELITE_MAX_MEMORY=1 -- steps.meta
grep -q -F 'WARNING     : Computation stopped : limit of 1 bytes held by configurations reached' \
  memory.out || fail "memory bound 1: no warning"
run memory_k TESSELITE_MAX_MEMORY=1K TESSELITE_MAX_CONFIGURATIONS=300 -- loop.meta
grep -q -F "$(limit_line 300)" memory_k.out || fail "1K holds a lone configuration"

# Trace modes on accepted, rejected and undecided runs: the reports stay whole.
for mode in full last none path; do
  run "trace_$mode" TESSELITE_TRACE=$mode TESSELITE_MAX_CONFIGURATIONS=50 -- metafile
  out=trace_$mode.out
  status_is "trace_$mode" 0
  for verdict in ACCEPTED REJECTED UNDECIDED; do count "$out" "Result : Input word(s) $verdict" 1; done
  count "$out" 'Resource Report' 3
  count "$out" '--- Statistics ---' 3
  count "$out" 'FATAL ERROR : Invalid input words' 1
  count "$out" "$(limit_line 50)" 1
done
# Shown in full: 4, 3 and 49 configurations (the bound stops before the 50th).
count trace_full.out 'Configuration' 56
count trace_full.out 'Configuration#' 53
count trace_last.out 'Configuration#' 3
count trace_last.out 'Configuration' 3
count trace_none.out 'Configuration' 0
count trace_full.out 'Applied Rule#' 54
count trace_none.out 'Applied Rule#' 0
has trace_last.out $'\t----- < Run 1.1 > Configuration#3 -----'
has trace_last.out $'\t----- < Run 3.1 > Configuration#49 -----'
has trace_last.out $'\t< Run 2.1 > Branch : 2'
# The path: the deterministic runs whole, with the configuration the bound stopped at; of
# the two dead ends of run 2.1 the last, after the one alternative that leads to it.
count trace_path.out 'Configuration' 56
count trace_path.out 'Configuration#' 53
count trace_path.out 'Applied Rule#' 53
has trace_path.out $'\t< Run 2.1 > Applied Rule#   0-2 :   q0 [ a ] ---> q1 [ (b, N) ]'
has trace_path.out $'\t----- < Run 2.1 > Configuration#2 -----'
lacks trace_path.out '< Run 2.1 > Configuration#1 '
lacks trace_path.out 'Applied Rule#   0-1'
has trace_path.out $'\t----- < Run 3.1 > Configuration#49 -----'

# The summary: one object per run and per refused set or row, read back with jq.
if command -v jq >/dev/null; then
  run summary TESSELITE_SUMMARY=runs.jsonl TESSELITE_TRACE=none -- metafile
  status_is summary 0
  [ "$(jq -s length runs.jsonl)" = 5 ] || fail "summary: $(jq -s length runs.jsonl) objects, not 5"
  [ "$(jq -r -s 'map(.verdict // "ROW") | join(" ")' runs.jsonl)" = \
    "ACCEPTED INVALID REJECTED UNDECIDED ROW" ] || fail "summary: verdicts $(jq -s -c 'map(.verdict)' runs.jsonl)"
  first=$(jq -s -c '.[0] | [.machine, .deterministic, .input_words_file, .words, .time_used,
    .configurations_created, .configurations_taken_up, .rule_counts, .output_words, .stopped_by]' runs.jsonl)
  [ "$first" = '[1,true,"aaa.in",["a a a"],3,4,4,[1,1,1],["b b b"],null]' ] ||
    fail "summary: first run $first"
  [ "$(jq -s -c '.[0] | [.final_state, .output_non_blank_cells]' runs.jsonl)" = '["qf",[3]]' ] ||
    fail "summary: final state and counts $(jq -s -c '.[0]' runs.jsonl)"
  [ "$(jq -s -r '.[3].stopped_by' runs.jsonl)" = configurations ] || fail "summary: stopped_by"
  [ "$(jq -s -r '.[4] | [.machine, .states_file, .message] | join("|")' runs.jsonl)" = \
    "4|missing.sta|Unable to read states file <missing.sta>" ] || fail "summary: row $(jq -s -c '.[4]' runs.jsonl)"

  # Symbol and state names of any bytes but blanks: valid UTF-8 (iconv is strict, jq is
  # not) and valid JSON, each word one string. Tape 0 keeps its word, blank cell within;
  # tape 1 gets one x.
  printf 'odd bytes\n' >odd.dsc
  printf 'q0\nf\xfe"\nq1\n' >odd.sta
  printf 'B\ny\nx a \x01 "q" \\ \xff \xc3\xa4 \x7f e\x1b[0m n\0l \xe2\x82\n' >odd.abt
  printf 'q0 a B f\xfe" a N x N\n' >odd.rul
  printf 'a \x01 "q" \\ B \xff \xc3\xa4 \x7f e\x1b[0m n\0l \xe2\x82\nB\n' >odd.in
  printf 'odd.dsc 2 odd.sta odd.abt odd.rul odd.in\n' >odd.meta
  fffd=$'\xef\xbf\xbd'
  for words in all output none; do
    run "odd_$words" TESSELITE_SUMMARY="odd_$words.jsonl" TESSELITE_SUMMARY_WORDS=$words -- odd.meta
    status_is "odd_$words" 0
    iconv -f UTF-8 -t UTF-8 "odd_$words.jsonl" >/dev/null || fail "summary words $words: not UTF-8"
    jq -e . "odd_$words.jsonl" >/dev/null || fail "summary words $words: not JSON"
    [ "$(jq -c '[.final_state, .output_non_blank_cells, has("words"), has("output_words")]' \
      "odd_$words.jsonl")" = "[\"f$fffd\\\"\",[10,1],$([ $words = all ] && echo true || echo false),$([ $words = none ] && echo false || echo true)]" ] ||
      fail "summary words $words: $(jq -c . "odd_$words.jsonl")"
  done
  word='a \u0001 \"q\" \\ B '$fffd$' \xc3\xa4 \\u007f e\\u001b[0m n\\u0000l '$fffd
  [ "$(jq -c .words odd_all.jsonl)" = "[\"$word\",\"B\"]" ] || fail "summary: words $(jq -c .words odd_all.jsonl)"
  [ "$(jq -c .output_words odd_output.jsonl)" = "[\"$word\",\"x\"]" ] ||
    fail "summary: output words $(jq -c .output_words odd_output.jsonl)"
else
  echo "jq is missing: the summary is not read back"
fi

# The pictures: a state diagram per valid machine, a tree per small run; Graphviz reads them.
run pictures TESSELITE_DOT=pictures TESSELITE_TRACE=none -- metafile
status_is pictures 0
# The names of the pictures in folder $1, the 16 hex digits of where the metafile and the run
# are left out.
picture_names() { (cd "$1" && ls | sed -E 's/-[0-9a-f]{16}-row/-row/' | tr '\n' ' '); }
pictures=$(picture_names pictures)
# Named by the metafile and its row. The third machine's run makes 10,000,000
# configurations: too many for a picture, which a warning says.
[ "$pictures" = "metafile-row1-set1.dot metafile-row1-states.dot metafile-row2-set1.dot metafile-row2-states.dot metafile-row3-states.dot " ] ||
  fail "pictures: $pictures"
count pictures.out 'WARNING     : Computation tree not drawn' 1
grep -q -E '^\[ run         , +[0-9]+ \] WARNING     : Computation tree not drawn : 10000000 configurations created, more than 5000 \(TESSELITE_DOT_MAX_CONFIGURATIONS\)$' pictures.out ||
  fail "pictures: no warning for the tree too large"
grep -q -F 'label="metafile row 2 : NTM #2";' pictures/metafile-*-row2-states.dot ||
  fail "pictures: the diagram's title"
# A second metafile shares the folder; a row that fails before it keeps the numbers rows.
printf 'd.dsc 1 missing.sta m.abt loop.rul a.in\nd.dsc 1 m.sta m.abt steps.rul aaa.in\n' >second.meta
run second TESSELITE_DOT=pictures TESSELITE_TRACE=none -- second.meta
status_is second 0
[ "$(picture_names pictures | tr ' ' '\n' | grep second.meta | tr '\n' ' ')" = "second.meta-row2-set1.dot second.meta-row2-states.dot " ] ||
  fail "pictures of a second metafile: $(ls pictures)"
[ "$(cd pictures && ls metafile-* | wc -l)" -eq 5 ] || fail "a second metafile took pictures of the first"
# A metafile of the same name in another folder, and the same one run from another folder
# (its rows name that folder's files), never share a picture's name with it.
mkdir -p elsewhere/inner && cp metafile elsewhere/metafile && cp ./*.* elsewhere/inner/
cp metafile elsewhere/inner/metafile
run same_name TESSELITE_DOT=pictures TESSELITE_TRACE=none -- elsewhere/metafile
(cd elsewhere/inner && TESSELITE_DOT=../../pictures TESSELITE_TRACE=none "$bin" metafile >/dev/null 2>&1)
[ "$(cd pictures && ls metafile-* | wc -l)" -eq 15 ] ||
  fail "metafiles of one name replace each other's pictures: $(ls pictures)"
# The size of the largest tree drawn is a setting: the run of four configurations is too
# large for 3.
run small_trees TESSELITE_DOT=small TESSELITE_DOT_MAX_CONFIGURATIONS=3 -- steps.meta
[ "$(picture_names small)" = "steps.meta-row1-states.dot " ] || fail "tree limit 3: $(ls small)"
grep -q -F 'WARNING     : Computation tree not drawn : 4 configurations created, more than 3 (TESSELITE_DOT_MAX_CONFIGURATIONS)' \
  small_trees.out || fail "tree limit 3: no warning"
run four_trees TESSELITE_DOT=four TESSELITE_DOT_MAX_CONFIGURATIONS=4 -- steps.meta
[ "$(picture_names four)" = "steps.meta-row1-set1.dot steps.meta-row1-states.dot " ] ||
  fail "tree limit 4: no tree of four configurations"
lacks four_trees.out 'Computation tree not drawn'

if command -v dot >/dev/null; then
  for file in pictures/*.dot; do
    dot -Tsvg "$file" >"$file.svg" 2>"$file.err" && [ ! -s "$file.err" ] || fail "dot on $file"
  done
fi

# Threads write what one thread writes: a branching run of 21,845 configurations (four
# children at each of 7 levels, the last level all dead ends) in every trace mode, merging or
# not, with its summary and pictures; only the settings line names the threads.
printf 'q0\nqf\nq1 q2 q3 q4 q5 q6 q7\n' >wide.sta
printf 'B\n\na b c d\n' >wide.abt
for level in 0 1 2 3 4 5 6; do
  for symbol in a b c d; do echo "q$level B q$((level + 1)) $symbol R"; done
done >wide.rul
printf 'B\n' >wide.in
printf 'd.dsc 1 wide.sta wide.abt wide.rul wide.in\n' >wide.meta
for trace in full last none path; do
  for merge in off on; do
    for threads in 1 4; do
      run "wide$threads" TESSELITE_TRACE=$trace TESSELITE_MERGE=$merge TESSELITE_THREADS=$threads \
        TESSELITE_SUMMARY="wide$threads.jsonl" TESSELITE_DOT="wide$threads" -- wide.meta
      grep -v -e '^	# [A-Z][a-z][a-z] [A-Z][a-z][a-z] ' -e '---> SETTINGS' "wide$threads.out" \
        >"wide$threads.masked"
    done
    cmp -s wide1.masked wide4.masked || fail "trace $trace, merge $merge: 4 threads write otherwise"
    # The wall time of a run is its own.
    cmp -s <(sed 's/"wall_seconds":[0-9.e+-]*//' wide1.jsonl) \
      <(sed 's/"wall_seconds":[0-9.e+-]*//' wide4.jsonl) ||
      fail "trace $trace, merge $merge: 4 threads summarize otherwise"
    diff -r wide1 wide4 >/dev/null || fail "trace $trace, merge $merge: 4 threads draw otherwise"
    grep -q -F 'threads 4' wide4.out || fail "trace $trace, merge $merge: no threads on the settings line"
  done
done
grep -q -F 'Result : Input word(s) REJECTED' wide4.out || fail "the branching run is not rejected"

# The progress line: on a terminal for standard error while standard output is a file,
# never on standard output, and silent when standard error is not a terminal.
# Two states that take turns: no stretch of its steps goes faster accelerated.
printf 'q0 a q1 a N\nq1 a q0 a N\n' >flip.rul
printf 'd.dsc 1 m.sta m.abt flip.rul a.in\n' >long.meta
# About a second of steps: the line is drawn after a tenth of one. A run of one configuration
# at a time counts its steps.
long=(TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=60000000)
if command -v script >/dev/null; then
  env "${long[@]}" script -q -e -c "'$bin' long.meta >long.out" long.tty >/dev/null 2>&1
  grep -q -a -E '[0-9] steps, [0-9,]+ steps a second, ' long.tty || fail "no progress line on the terminal"
  grep -q -a -F $'\r\x1b[K' long.tty || fail "the progress line is not erased"
  lacks long.out ' steps a second'
else
  echo "script is missing: the progress line is not driven through a terminal"
fi
run quiet "${long[@]}" -- long.meta
[ ! -s quiet.err ] || fail "progress written where standard error is not a terminal"

[ "$failures" -eq 0 ] || exit 1
echo "settings: passed"
