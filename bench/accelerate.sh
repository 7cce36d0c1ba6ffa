#!/usr/bin/env bash
# Accelerated stepping side by side with stepping one at a time and with the plain C stepper
# of tools/bb5.c: the busy beaver champions and long deterministic runs of one, two and three
# tapes, each with TESSELITE_TRACE=none. Prints one table: median wall time of the timed runs
# with TESSELITE_ACCELERATE=on and off, their ratio, and a check of the run's figures.
#
# Usage: accelerate.sh [BINARY] [--runs N] [--only W,...] [--list]
#   BINARY   the program to measure; default ../build/tesselite beside this script
#   --runs   timed runs of each program (default 5); the median is shown
#   --only   a comma-separated list of workloads (default: all, in the order of --list)
set -uo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
workloads=(bb5 bb6 bounce-1 bounce-2 bounce-3 counter-1)
binary=$bench_dir/../build/tesselite
runs=5
only=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=${2:?--runs needs a number}; shift ;;
    --only) only=${2:?--only needs a list}; shift ;;
    --list) printf '%s\n' "${workloads[@]}"; exit 0 ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "accelerate.sh: unknown option $1" >&2; exit 1 ;;
    *) binary=$1 ;;
  esac
  shift
done
[ -x "$binary" ] || { echo "accelerate.sh: no program at $binary" >&2; exit 1; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
selected=("${workloads[@]}")
[ -n "$only" ] && IFS=, read -r -a selected <<<"$only"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/bb5-floor" "$bench_dir/tools/bb5.c" || exit 1

# A champion of examples/champions.meta: row 1 the 5-state one, row 2 the 6-state one.
champion() {  # champion FOLDER ROW
  mkdir -p "$1"
  cp "$bench_dir"/../examples/{champions.meta,bb.abt,bb.in,bb"$(($2 + 4))".*} "$1"
  sed -n "${2}p" "$1/champions.meta" >"$1/metafile"
}

# K tapes that sweep together to and fro over words of 1000 a's: each sweep crosses the
# words at once when accelerated.
bounce() {  # bounce FOLDER K
  local folder=$1 k=$2 a="" b="" r="" l="" word=""
  mkdir -p "$folder"
  for ((j = 0; j < k; ++j)); do a+=" a"; b+=" B"; r+=" a R"; l+=" a L"; done
  for ((i = 0; i < 1000; ++i)); do word+="a "; done
  {
    echo "q0$a q0$r"
    echo "q0$b q1${b// B/ B L}"
    echo "q1$a q1$l"
    echo "q1$b q0${b// B/ B R}"
  } >"$folder/m.rul"
  printf 'q0\nqf\nq1\n' >"$folder/m.sta"
  printf 'B\n\na\n' >"$folder/m.abt"
  for ((j = 0; j < k; ++j)); do echo "$word"; done >"$folder/m.in"
  printf 'bounce\n' >"$folder/m.dsc"
  echo "m.dsc $k m.sta m.abt m.rul m.in" >"$folder/metafile"
}

# A binary counter on 24 cells behind a $ mark: walks right past the lowest bit, carries
# leftwards, and halts when the carry reaches the mark: 2^24 increments, short crossings.
counter() {  # counter FOLDER
  local folder=$1 word='$'
  mkdir -p "$folder"
  for ((i = 0; i < 24; ++i)); do word+=" 0"; done
  cat >"$folder/m.rul" <<'RULES'
go $ go $ R
go 0 go 0 R
go 1 go 1 R
go B carry B L
carry 1 carry 0 L
carry 0 go 1 R
carry $ end $ N
RULES
  printf 'go\nend\ncarry\n' >"$folder/m.sta"
  printf 'B\n\n$ 0 1\n' >"$folder/m.abt"
  echo "$word" >"$folder/m.in"
  printf 'counter\n' >"$folder/m.dsc"
  echo "m.dsc 1 m.sta m.abt m.rul m.in" >"$folder/metafile"
}

seconds() {  # seconds COMMAND...: wall time of one run, output to /dev/null
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  echo "$EPOCHREALTIME - $start" | bc
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-10s %12s %12s %12s %9s  %s\n' workload "C floor s" "accel s" "one-by-one s" ratio check
for w in "${selected[@]}"; do
  folder=$work/$w
  bound=200000000
  floor=- off=- expected= ones=
  case $w in
    bb5) champion "$folder" 1
         expected=47176870 ones=4098 ;;
    bb6) champion "$folder" 2
         bound=10000000000000000 expected=8690333381690951 ones=95524079 ;;
    bounce-1) bounce "$folder" 1 ;;
    bounce-2) bounce "$folder" 2 ;;
    bounce-3) bounce "$folder" 3 ;;
    counter-1) counter "$folder" ;;
    *) echo "accelerate.sh: no workload $w (see --list)" >&2; exit 1 ;;
  esac
  run() {  # run on|off [VAR=value ...]: one process, so that the time is the program's
    env -C "$folder" TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=$bound \
      TESSELITE_ACCELERATE="$1" "${@:2}" "$binary" metafile
  }
  times_on=() times_off=() times_floor=()
  for ((i = 0; i < runs; ++i)); do
    times_on+=("$(seconds run on)")
    # Stepping one at a time through 8.7 x 10^15 steps would take years.
    [ "$w" != bb6 ] && times_off+=("$(seconds run off)")
    [ "$w" = bb5 ] && times_floor+=("$(seconds "$work/bb5-floor")")
  done
  on=$(printf '%s\n' "${times_on[@]}" | median)
  [ ${#times_off[@]} -gt 0 ] && off=$(printf '%s\n' "${times_off[@]}" | median)
  [ ${#times_floor[@]} -gt 0 ] && floor=$(printf '%s\n' "${times_floor[@]}" | median)
  # The figures of both ways must agree, and a champion must reach its published steps.
  fast=$(run on TESSELITE_SUMMARY=runs.jsonl TESSELITE_SUMMARY_WORDS=none |
    grep -E 'TM-|Output size|Total :|Result :')
  check=ok
  if [ "$off" != - ] && [ "$fast" != "$(run off | grep -E 'TM-|Output size|Total :|Result :')" ]; then
    check=DIFFERS
  fi
  if [ -n "$expected" ] && ! grep -q -F "TM-Time used  : $expected transitions" <<<"$fast" &&
    ! grep -q -E "TM-Time used  : +$expected transitions" <<<"$fast"; then
    check="NOT $expected steps"
  fi
  if [ -n "$ones" ] && ! grep -q -F "\"output_non_blank_cells\":[$ones]" "$folder/runs.jsonl"; then
    check="NOT $ones ones"
  fi
  ratio=-
  [ "$off" != - ] && ratio=$(echo "scale=1; $off / $on" | bc)
  [ "$floor" != - ] && ratio="$ratio (C floor / accel $(echo "scale=1; $floor / $on" | bc))"
  printf '%-10s %12s %12s %12s %9s  %s\n' "$w" "$floor" "$on" "$off" "$ratio" "$check"
done
