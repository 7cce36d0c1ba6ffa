#!/usr/bin/env bash
# Runs the program on a metafile of examples/ (examples/metafile by default) and checks each
# busy beaver listed in the table against its published figures: it halts (ACCEPTED), its
# "TM-Time used" is the number of steps, and its final tape holds that many ones. The trace
# must show the halting configuration (mode full or last).
# Usage: check_busy_beavers.sh BINARY EXAMPLES_DIR TABLE [METAFILE]
set -u

bin=$1
examples_dir=$2
table=$3
metafile=${4:-metafile}

out=$(mktemp)
trap 'rm -f "$out"' EXIT

(cd "$examples_dir" && "$bin" "$metafile") >"$out" 2>&1

failed=0
while read -r row steps ones; do
  case $row in '#'* | '') continue ;; esac
  long="< DTM #$row, Input #1 > "
  short="< Run $row.1 > "
  if ! grep -q -F -x "   --- $long Result : Input word(s) ACCEPTED ---" "$out"; then
    echo "machine $row: not accepted"
    failed=1
  fi
  time_used=$(grep -F "   $long * TM-Time used  : " "$out" | awk '{print $(NF - 1)}')
  if [ "$time_used" != "$steps" ]; then
    echo "machine $row: TM-Time used '$time_used', published $steps steps"
    failed=1
  fi
  # The tape of the halting configuration: the last tape line before the success line.
  final_tape=$(awk -v heading="\t##### ${short}Processing #####" -v success="\t${short}Success : " '
    $0 == heading { inside = 1 }
    inside && /^Tape#0 : / { tape = $0 }
    inside && index($0, success) == 1 { print tape; exit }' "$out")
  counted=$(printf '%s\n' "${final_tape#Tape#0 : }" | tr -d '[]' | tr -s ' ' '\n' | grep -c -x 1)
  if [ "$counted" != "$ones" ]; then
    echo "machine $row: $counted ones on the final tape '$final_tape', published $ones"
    failed=1
  fi
done <"$table"
exit "$failed"
