#!/usr/bin/env bash
# A run that exhausts memory stops undecided and lets the next row run, on one thread or
# several, under a few limits on the address space: never a retry that keeps it going.
# Usage: out_of_memory.sh TESSELITE
set -euo pipefail
bin=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# Machine 1: 1000 alternatives that keep a 20000-cell tape as it is: every configuration
# taken up is kept for its children, 20 kB each, until they pass the address space this
# test allows, with the bounds on memory (which counts each child at its size) and on
# configurations far away. Machine 2 accepts at once.
printf 'wide\n' >w.dsc
printf 's\nh\nw\n' >w.sta
printf 'b\n\na\n' >w.abt
for _ in $(seq 1000); do echo 's a s a N'; done >w.rul
printf 'a %.0s' $(seq 20000) >w.in
echo >>w.in
printf 'accept\n' >a.dsc
printf 's\nh\nw\n' >a.sta
printf 'b\n\na\n' >a.abt
printf 's a h a N\n' >a.rul
printf 'a\n' >a.in
# Machine 3: four children a configuration for 12 levels, made by the waves' threads on
# several threads, until they pass the address space.
printf 'branching\n' >b.dsc
printf 's0\nh\n%s\n' "$(echo s{1..12})" >b.sta
printf 'B\n\na b c d\n' >b.abt
for level in $(seq 0 11); do
  for symbol in a b c d; do echo "s$level B s$((level + 1)) $symbol R"; done
done >b.rul
printf 'B\n' >b.in
printf 'w.dsc 1 w.sta w.abt w.rul w.in\na.dsc 1 a.sta a.abt a.rul a.in\nb.dsc 1 b.sta b.abt b.rul b.in\n' >metafile

fail() {
  echo "FAILED: $1 (threads $threads, address space $limit kB)" >&2
  echo "--- standard error:" >&2
  cat err.txt >&2
  echo "--- end of standard output:" >&2
  tail -n 40 out.txt >&2
  exit 1
}

for threads in 1 3; do
  for limit in 100000 150000; do
    set +e
    # A run that retried would go on for minutes: the bound ends it as a failure.
    (ulimit -v "$limit" && TESSELITE_TRACE=none TESSELITE_MAX_MEMORY=1000G \
      TESSELITE_MAX_CONFIGURATIONS=1000000000000 TESSELITE_THREADS=$threads \
      exec timeout 60 "$bin" metafile) >out.txt 2>err.txt
    status=$?
    set -e
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    grep -q -E '^\[ turing-m    , +[0-9]+ \] WARNING     : Computation stopped : the system ran out of memory$' out.txt ||
      fail "no out-of-memory warning"
    grep -q -F -x '   --- < NTM #1, Input #1 >  Result : Input word(s) UNDECIDED ---' out.txt ||
      fail "the first run is not undecided"
    grep -q -F -x '   --- < DTM #2, Input #1 >  Result : Input word(s) ACCEPTED ---' out.txt ||
      fail "the second row did not run"
    grep -q -F -x '   < NTM #1, Input #1 >  * TM-Space used :      20000 cells' out.txt ||
      fail "no resource report for the first run"
    grep -q -F -x '   --- < NTM #3, Input #1 >  Result : Input word(s) UNDECIDED ---' out.txt ||
      fail "the branching run is not undecided"
    [ "$(grep -c -F 'Computation stopped : the system ran out of memory' out.txt)" -eq 2 ] ||
      fail "not both runs stopped for memory"
    grep -q -F 'FINISH' out.txt || fail "no FINISH banner"
  done
done
echo "out of memory in a run: passed"
