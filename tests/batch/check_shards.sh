#!/usr/bin/env bash
# TESSELITE_ROWS and TESSELITE_SHARD through the program: each part of a run gives, for
# every row it runs, the output block, the summary lines, the table's lines and the pictures
# of that row in a run of the whole metafile, and the parts of a split put together give the
# whole run's summary, table and pictures; the rows line, the warning about rows beyond the
# end, bad values.
# Usage: check_shards.sh TESSELITE
set -uo pipefail
bin=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
source "$here/fixture.sh"
rows=$(wc -l <metafile)

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Splits output file $1 into folder $1.rows: for each machine row M, M.run holds its framed
# run and M.echo its block of the metafile echo.
split_rows() {
  mkdir -p "$1.rows"
  awk -v dir="$1.rows" '
    match($0, /^     ---------- Nondeterministic Turing Machine# [0-9]+ ----------$/) {
      split($0, w, " "); file = dir "/" w[5] ".echo"
    }
    /^$/ && file ~ /echo$/ { close(file); file = "" }
    match($0, /^     ########## Nondeterministic Turing Machine# [0-9]+ : BEGIN ##########$/) {
      split($0, w, " "); file = dir "/" w[5] ".run"
    }
    file != "" { print > file }
    /^     ########## Nondeterministic Turing Machine# [0-9]+ :  END  ##########$/ {
      close(file); file = ""
    }' "$1"
}
# A summary without the wall time of its runs, which no two runs share.
timeless() { jq -c 'del(.wall_seconds)' "$@"; }

TESSELITE_SUMMARY=whole.jsonl TESSELITE_TABLE=whole.csv TESSELITE_DOT=whole.dot "$bin" metafile \
  >whole.out 2>&1 || fail "the whole run ends with status $?"
# Rows run as jobs end out of turn; their table is the one of a run on one thread.
TESSELITE_TABLE=jobs.csv TESSELITE_JOBS=4 "$bin" metafile >/dev/null 2>&1
cmp -s jobs.csv whole.csv || fail "the table of rows run as jobs is not in row order"
split_rows whole.out
[ "$(find whole.out.rows -name '*.run' | wc -l)" -eq "$rows" ] || fail "the whole run does not run every row"
[ -s whole.jsonl ] && [ -n "$(ls whole.dot)" ] || {
  fail "the whole run writes no summary or pictures"
  exit 1
}

# part NAME ROWS SHARD EXPECTED: runs the rows that TESSELITE_ROWS=ROWS and
# TESSELITE_SHARD=SHARD select (- leaves a variable unset) and checks that they are the
# EXPECTED rows (separated by blanks), each as in the whole run: its run, its echo, its
# summary lines and its pictures.
part() {
  local name=$1 rows_value=$2 shard_value=$3 expected=$4
  local vars=(TESSELITE_SUMMARY="$name.jsonl" TESSELITE_TABLE="$name.csv" TESSELITE_DOT="$name.dot")
  [ "$rows_value" = - ] || vars+=(TESSELITE_ROWS="$rows_value")
  [ "$shard_value" = - ] || vars+=(TESSELITE_SHARD="$shard_value")
  env "${vars[@]}" "$bin" metafile >"$name.out" 2>&1 || fail "$name: exit status $?"
  split_rows "$name.out"
  local files="" m
  for m in $expected; do files+="$m.echo $m.run "; done
  [ "$(cd "$name.out.rows" && ls | sort | tr '\n' ' ')" = "$(tr ' ' '\n' <<<"$files" | grep . | sort | tr '\n' ' ')" ] ||
    fail "$name runs or echoes rows <$(ls "$name.out.rows" | tr '\n' ' ')>, not those of <$expected>"
  for m in $files; do
    cmp -s "$name.out.rows/$m" "whole.out.rows/$m" || fail "$name: $m differs from the whole run's"
  done
  [ "$(timeless "$name.jsonl")" = \
    "$(jq -c --argjson rows "[$(tr ' ' ',' <<<"$expected" | sed 's/,$//')]" \
      'select(.machine as $m | $rows | index($m)) | del(.wall_seconds)' whole.jsonl)" ] ||
    fail "$name: its summary is not the whole run's lines of its rows"
  [ "$(cat "$name.csv")" = "$(head -n 1 whole.csv; grep -E "^($(tr ' ' '|' <<<"$expected" | sed 's/|$//')),"  whole.csv)" ] ||
    fail "$name: its table is not the whole run's lines of its rows"
  local file
  for file in "$name.dot"/*; do
    [ -e "$file" ] || continue
    cmp -s "$file" "whole.dot/${file##*/}" || fail "$name: picture ${file##*/} differs"
  done
}

part all - - "$(seq -s ' ' 1 "$rows")"
part one 13 - "13"
part list 15,2,9-11 - "2 9 10 11 15"
part overlapping 3-5,4-8,9,1-2 - "1 2 3 4 5 6 7 8 9"
part open_end 14- - "14 15 16"
part beyond 16-100 - "16"
part shard_of_rows 2- 2/3 "2 5 8 11 14"
part ranges_and_shard 1-6,12- 1/2 "1 3 5 13 15"
part nothing 17,40 - ""
part nothing_in_shard 5 2/2 ""

# Every split into shards: the parts, merged by the README's recipe, are the whole run.
for n in 1 2 3 5 16 17; do
  for ((k = 1; k <= n; k++)); do
    part "shard$k-of-$n" - "$k/$n" "$(seq -s ' ' "$k" "$n" "$rows")"
  done
  [ "$(cat shard*-of-$n.jsonl | jq -s -c 'sort_by(.machine)[] | del(.wall_seconds)')" = \
    "$(timeless whole.jsonl)" ] || fail "the $n shards' summaries merged are not the whole run's"
  sort -m -s -t, -k1,1n -k2,2n shard*-of-$n.csv | uniq | cmp -s - whole.csv ||
    fail "the $n shards' tables merged are not the whole run's"
  mkdir "merged$n.dot" && cp shard*-of-$n.dot/* "merged$n.dot/" 2>/dev/null
  diff -r "merged$n.dot" whole.dot >/dev/null || fail "the $n shards' pictures are not the whole run's"
done

# The rows line stands apart from the settings line, which every part shares.
grep -q -F -x -- $'\t---> ROWS : 2,9-11,15, shard 1/1' list.out || fail "list lacks its rows line"
grep -q -F -x -- $'\t---> ROWS : 1-6,12-, shard 1/2' ranges_and_shard.out ||
  fail "ranges_and_shard lacks its rows line"
grep -q -F -x -- $'\t---> ROWS : all, shard 3/5' shard3-of-5.out || fail "shard3-of-5 lacks its rows line"
grep -q -F -- 'ROWS :' all.out && fail "a run of every row has a rows line"
grep -c -F -- '---> SETTINGS : ' list.out | grep -q -x 1 || fail "list lacks the settings line"
warning="WARNING     : TESSELITE_ROWS names rows beyond the end of metafile <metafile>, which has $rows rows"
for name in beyond nothing; do
  # grep reads to the end (no -q), so that sed never writes into a closed pipe (pipefail).
  sed 's/^\[ run         , *[0-9]* \] /[ run ] /' "$name.out" | grep -F -x -- "[ run ] $warning" >/dev/null ||
    fail "$name lacks the warning about rows beyond the end"
done
grep -q -F 'WARNING     : TESSELITE_ROWS' open_end.out && fail "an open range gets the warning"

# A part answers for the expectations of its own rows: the parts' counts add up to the whole's.
printf '1 1 ACCEPTED\n11 1 REJECTED\n15 1 ACCEPTED\n2 1 ACCEPTED\n11 2 ACCEPTED\n' >expected.txt
expect_run() {  # expect_run SHARD STATUS COUNTS
  TESSELITE_EXPECT=expected.txt TESSELITE_SHARD=$1 "$bin" metafile >expect.out 2>&1
  local status=$?
  [ "$status" -eq "$2" ] || fail "expectations of shard $1: exit status $status, not $2"
  grep -q -F -x -- $'\t---> EXPECTATIONS : '"$3" expect.out ||
    fail "expectations of shard $1: no line <$3>"
}
expect_run 1/1 3 "3 met, 1 not met, 1 never ran : row 2 set 1 (line 4)"
expect_run 1/2 3 "3 met, 1 not met, 0 never ran"
expect_run 2/2 3 "0 met, 0 not met, 1 never ran : row 2 set 1 (line 4)"
expect_run 1/4 0 "1 met, 0 not met, 0 never ran"
expect_run 4/4 0 "0 met, 0 not met, 0 never ran"

# A value that cannot be used: one message line on both streams, no run; status 2.
for setting in TESSELITE_ROWS=0 TESSELITE_ROWS=5-3 TESSELITE_ROWS=3,,4 TESSELITE_ROWS= \
  TESSELITE_ROWS=-4 TESSELITE_ROWS=4294967296 TESSELITE_ROWS=' 3' TESSELITE_SHARD=0/3 \
  TESSELITE_SHARD=4/3 TESSELITE_SHARD=3 TESSELITE_SHARD=1/0 TESSELITE_SHARD=1/2x; do
  env "$setting" "$bin" metafile >bad.out 2>bad.err
  status=$?
  [ "$status" -eq 2 ] || fail "$setting: exit status $status, not 2"
  name=${setting%%=*}
  value=${setting#*=}
  grep -q -F -- "FATAL ERROR : Illegal value of $name <$value> : must be " bad.out ||
    fail "$setting: no message on standard output"
  grep -q -F -- "Illegal value of $name <$value>" bad.err || fail "$setting: no message on standard error"
  grep -q -F 'BEGIN #' bad.out && fail "$setting: a row runs"
done

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "rows and shards: all checks passed"
