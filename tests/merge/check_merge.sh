#!/usr/bin/env bash
# TESSELITE_MERGE through the program: the repeat line of the full trace, the report's
# count, the verdict of a run whose branches end in repeats, and nothing of it when off.
# Usage: check_merge.sh TESSELITE
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# shellcheck source=../settings/fixture.sh
source "$here/../settings/fixture.sh"

# Two alternatives that make the same child: the second is merged into the first.
printf 'q0 a q1 b N\nq0 a q1 b N\n' >twice.rul
printf 'd.dsc 1 m.sta m.abt twice.rul a.in\n' >twice.meta

# A loop on one configuration: without merging it runs to the bound; with it, the one
# step repeats the initial configuration and the run is rejected.
run loop TESSELITE_MERGE=on TESSELITE_MAX_CONFIGURATIONS=1000 -- loop.meta
status_is loop 0
grep -q -E $'^\t---> SETTINGS : max configurations 1000, .*, merge on(,|$)' loop.out ||
  fail "loop: the settings line lacks merge on"
has loop.out $'\t----- < Run 1.1 > Repeat of Initial Configuration by Rule#   0 -----'
has loop.out '   --- < DTM #1, Input #1 >  Result : Input word(s) REJECTED ---'
has loop.out '   < DTM #1, Input #1 >  * TM-Time used  :          1 transitions'
has loop.out '   < DTM #1, Input #1 >  * Merged        :          1 configurations'
lacks loop.out 'Configuration#1'
lacks loop.out 'Computation stopped'
# The repeat line stands where the child would have been taken up: after the initial
# configuration's applied rule, then the blank lines that end a configuration's lines.
awk '/Applied Rule#   0 :/{getline a; getline b; getline c; print a "|" b "|" c; exit}' loop.out >block.txt
[ "$(cat block.txt)" = $'||\t----- < Run 1.1 > Repeat of Initial Configuration by Rule#   0 -----' ] ||
  fail "loop: the lines after the applied rule are <$(cat block.txt)>"

run plain TESSELITE_MAX_CONFIGURATIONS=1000 -- loop.meta
has plain.out '   --- < DTM #1, Input #1 >  Result : Input word(s) UNDECIDED ---'
lacks plain.out 'Repeat of'
lacks plain.out 'Merged'

# Two children, the second a repeat of the first: one dead end, one repeat, REJECTED in the
# time of the run without merging.
run twice TESSELITE_MERGE=on -- twice.meta
status_is twice 0
has twice.out $'\t----- < Run 1.1 > Configuration#1 -----'
lacks twice.out 'Configuration#2'
has twice.out $'\t----- < Run 1.1 > Repeat of Configuration#1 by Rule#   0-2 -----'
has twice.out '   --- < NTM #1, Input #1 >  Result : Input word(s) REJECTED ---'
has twice.out '   < NTM #1, Input #1 >  * TM-Time used  :          1 (smart) transitions'
has twice.out '   < NTM #1, Input #1 >  * Merged        :          1 configurations'
run twice_plain TESSELITE_MERGE=off -- twice.meta
has twice_plain.out '   --- < NTM #1, Input #1 >  Result : Input word(s) REJECTED ---'
has twice_plain.out '   < NTM #1, Input #1 >  * TM-Time used  :          1 (smart) transitions'
has twice_plain.out $'\t----- < Run 1.1 > Configuration#2 -----'
lacks twice_plain.out 'Merged'
# The trace modes that show no step give the same figures.
run twice_none TESSELITE_MERGE=on TESSELITE_TRACE=none -- twice.meta
lacks twice_none.out 'Repeat of'
has twice_none.out '   < NTM #1, Input #1 >  * Merged        :          1 configurations'

# The summary counts the merged children only when merging is on.
if command -v jq >/dev/null; then
  run summary TESSELITE_MERGE=on TESSELITE_SUMMARY=on.jsonl -- twice.meta
  [ "$(jq -c '[.configurations_created, .configurations_merged]' on.jsonl)" = "[2,1]" ] ||
    fail "summary: created and merged are $(jq -c '[.configurations_created, .configurations_merged]' on.jsonl)"
  run summary_off TESSELITE_SUMMARY=off.jsonl -- twice.meta
  [ "$(jq 'has("configurations_merged")' off.jsonl)" = false ] || fail "summary: merged without merging"
fi

[ "$failures" -eq 0 ] || exit 1
echo "merge: all checks passed"
