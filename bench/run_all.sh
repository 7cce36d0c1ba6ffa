#!/usr/bin/env bash
# Runs the benchmark workloads of this folder and prints one table: wall time (median of
# several runs, trace to /dev/null), peak RSS, output bytes and a check of the output
# against the saved checksum in ./checksums. Builds nothing of the program itself.
#
# Usage: run_all.sh [BINARY] [--only W,...] [--compare BINARY2] [--runs N] [--long-runs N]
#                   [--no-check] [--record] [--list]
#   BINARY       the program to measure; default ../build/tesselite beside this script
#   --only       a comma-separated list of workloads (default: all, in the order of --list)
#   --compare    also run BINARY2, alternating with BINARY, and print both and their ratio
#   --runs       timed runs of the short workloads (default 3)
#   --long-runs  timed runs of the long workloads (default 1)
#   --no-check   skip the extra run that counts and hashes the output
#   --record     write BINARY's checksums of the workloads run into ./checksums
#   --list       print the workloads and end
# A workload is a folder with a metafile and an optional workload.conf (see README.md).
set -uo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
workloads=(runaway bounce partition counter alternatives-10k alternatives-40k alternatives-100k
  states-1m rules-1m symbols-1m alphabet-111k state-name-100k input-word-200m rules-5m
  busybeaver5 copy-2m copy-2m-summary partition-22-merge partition-22-even-merge sweep-merge
  rows-10k rows-10k-jobs branching-4x12 branching-4x12-threads partition-threads
  partition-22-merge-threads)

die() {
  echo "run_all.sh: $*" >&2
  exit 1
}

absolute_program() {
  [ -x "$1" ] && [ -f "$1" ] || die "no executable program at $1 (build it first, or pass its path)"
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

binaries=()
only=
short_runs=3
long_runs=1
check=1
record=0
while [ $# -gt 0 ]; do
  case $1 in
    --only) only=${2:?--only needs a list}; shift ;;
    --compare) compare_binary=${2:?--compare needs a program}; shift ;;
    --runs) short_runs=${2:?--runs needs a number}; shift ;;
    --long-runs) long_runs=${2:?--long-runs needs a number}; shift ;;
    --no-check) check=0 ;;
    --record) record=1 ;;
    --list) printf '%s\n' "${workloads[@]}"; exit 0 ;;
    -h | --help) sed -n '2,16s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) [ ${#binaries[@]} -eq 0 ] || die "one BINARY only (use --compare for a second)"
       binaries=("$1") ;;
  esac
  shift
done
[ ${#binaries[@]} -eq 1 ] || binaries=("$bench_dir/../build/tesselite")
[ -n "${compare_binary:-}" ] && binaries+=("$compare_binary")
for i in "${!binaries[@]}"; do binaries[i]=$(absolute_program "${binaries[i]}"); done
[[ $short_runs =~ ^[1-9][0-9]*$ && $long_runs =~ ^[1-9][0-9]*$ ]] || die "runs must be positive"
[ "$record" = 1 ] && [ "$check" = 0 ] && die "--record needs the checking run"

selected=("${workloads[@]}")
if [ -n "$only" ]; then
  IFS=, read -r -a selected <<<"$only"
  for w in "${selected[@]}"; do
    [[ " ${workloads[*]} " == *" $w "* ]] || die "no workload $w (see --list)"
  done
fi

have_time=0
[ -x /usr/bin/time ] && have_time=1 ||
  echo "/usr/bin/time is missing: no peak memory figures" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/outsum" "$bench_dir/tools/outsum.c" || die "cannot compile tools/outsum.c"
# shellcheck source=generate.sh
. "$bench_dir/generate.sh"

# The median of the numbers in file $1, one a line; empty when there is no such file.
median() {
  [ -f "$1" ] || return 0
  sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
    else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The seconds since $1, a value of EPOCHREALTIME.
elapsed() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'; }

# Runs "$@" once in the current folder with its output to /dev/null; appends the wall time
# in seconds to $1.times, the peak RSS in kB to $1.rss and the exit status to $1.status.
timed_run() {
  local record_to=$1
  shift
  local start=$EPOCHREALTIME status
  if [ $have_time = 1 ]; then
    /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>>"$work/stderr"
    status=$?
    tail -n 1 "$work/time" >>"$record_to.rss"
  else
    "$@" >/dev/null 2>>"$work/stderr"
    status=$?
  fi
  elapsed "$start" >>"$record_to.times"
  echo "$status" >>"$record_to.status"
}

# Whether the program knows TESSELITE_TRACE: its output on a one-step machine changes.
supports_trace_setting() {
  local probe=$work/probe
  mkdir -p "$probe"
  printf 'q0\nh\nq1\n' >"$probe/p.sta"
  printf 'b\n\n0\n' >"$probe/p.abt"
  printf 'q0 0 h 0 N\n' >"$probe/p.rul"
  echo 0 >"$probe/p.in"
  echo "p.dsc 1 p.sta p.abt p.rul p.in" >"$probe/metafile"
  local plain traced
  plain=$(cd "$probe" && "$1" metafile 2>/dev/null | "$work/outsum")
  traced=$(cd "$probe" && TESSELITE_TRACE=none "$1" metafile 2>/dev/null | "$work/outsum")
  [ "$plain" != "$traced" ]
}

saved_checksum() {
  [ -f "$bench_dir/checksums" ] &&
    awk -v w="$1" '$1 == w { print $2, $3, $4 }' "$bench_dir/checksums"
}

# Replaces the saved checksum line of workload $1 with "$1 BYTES HASH STATUS".
record_checksum() {
  local file=$bench_dir/checksums
  [ -f "$file" ] || printf '%s\n' "# workload output-bytes hash exit-status (banner dates and message line numbers masked)" >"$file"
  awk -v w="$1" '$1 != w' "$file" >"$work/checksums"
  echo "$1 $2" >>"$work/checksums"
  { head -n 1 "$work/checksums"; tail -n +2 "$work/checksums" | sort; } >"$file"
}

# Runs program $1 on the metafile with the workload's settings, named "tesselite" in its
# command-line echo so that every build gives the same output.
as_tesselite() (
  [ ${#env[@]} -eq 0 ] || export "${env[@]}"
  exec -a tesselite "$1" metafile
)

# The checking run of program $1: counts and hashes its output. With the cat floor, the
# output goes to a file in the page cache first and cat copies it to /dev/null, timed.
checking_run() {
  local program=$1 tag=$2 sum status
  if { [ "$floor" = cat ] && [ "$tag" = 0 ]; } || [ -n "$expect" ]; then
    as_tesselite "$program" >"$work/trace" 2>>"$work/stderr"
    status=$?
    sum=$("$work/outsum" <"$work/trace")
    if [ -n "$expect" ]; then
      grep -qF -- "$expect" "$work/trace" && echo found >"$work/$tag.expect"
    fi
    if [ "$floor" = cat ] && [ "$tag" = 0 ]; then
      for ((r = 0; r < runs; ++r)); do
        local start=$EPOCHREALTIME
        cat "$work/trace" >/dev/null
        elapsed "$start" >>"$work/floor.times"
      done
    fi
    rm -f "$work/trace"
  else
    sum=$(as_tesselite "$program" 2>>"$work/stderr" | "$work/outsum"; exit "${PIPESTATUS[0]}")
    status=$?
  fi
  echo "$sum $status" >"$work/$tag.sum"
}

check_text() {
  local tag=$1 expected=$2
  [ -f "$work/$tag.sum" ] || { echo "-"; return; }
  if [ "$record" = 1 ] && [ "$tag" = 0 ]; then echo "recorded"
  elif [ -z "$expected" ]; then echo "unsaved"
  elif [ "$(cat "$work/$tag.sum")" = "$expected" ]; then echo "ok"
  else echo "DIFFERS"
  fi
}

mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }'; }

# Figures of each program: "X" for one, "X / Y" for two; $1 is an awk expression of t (the
# median time) and b (the output bytes).
per_program() {
  local i t b values=()
  for i in "${!binaries[@]}"; do
    t=$(median "$work/$i.times")
    b=$( [ -f "$work/$i.sum" ] && cut -d' ' -f1 "$work/$i.sum")
    if [ -z "$t" ]; then values+=("-"); continue; fi
    values+=("$(awk -v t="$t" -v b="${b:-0}" -v f="$floor_time" -v s="${steps:-1}" \
      "BEGIN { printf \"%.${2:-2}f\", $1 }")")
  done
  local IFS=/
  echo "${values[*]}"
}

# The note column: floors and ratios to them, rates per step, and what did not run.
workload_note() {
  local parts=() i
  floor_time=$(median "$work/floor.times")
  for i in "${!binaries[@]}"; do
    [ "${usable[i]}" = 1 ] || parts+=("$((i + 1)): skipped, the program has no TESSELITE_TRACE")
  done
  local timed=0
  [ -n "$(ls "$work"/[0-9].times 2>/dev/null)" ] && timed=1
  if [ -n "$floor_time" ] && [ "$floor" = cat ] && [ $timed = 1 ]; then
    parts+=("cat of the same bytes $floor_time s" "program/cat $(per_program 't / f')"
      "GB/s $(per_program 'b / t / 1e9')")
  fi
  if [ -n "$floor_time" ] && [ "$floor" = bb5 ]; then
    parts+=("C floor $floor_time s ($(cat "$work/floor.out") steps, ones)")
    [ $timed = 1 ] && parts+=("program/floor $(per_program 't / f')")
  fi
  [ -n "$steps" ] && [ $timed = 1 ] && parts+=("ns/step $(per_program 't / s * 1e9' 1)")
  if [ -n "$expect" ]; then
    for i in "${!binaries[@]}"; do
      [ -f "$work/$i.sum" ] || continue
      [ -f "$work/$i.expect" ] && parts+=("$((i + 1)): has \"$expect\"") ||
        parts+=("$((i + 1)): LACKS \"$expect\"")
    done
  fi
  [ -s "$work/stderr" ] && parts+=("stderr: $(head -c 60 "$work/stderr" | tr '\n' ' ')")
  local IFS=';'
  echo "${parts[*]}" | sed 's/;/; /g'
}

print_header() {
  if [ ${#binaries[@]} -eq 1 ]; then
    printf '%-18s %4s %9s %8s %14s %6s %8s  %s\n' workload runs "wall s" "RSS MiB" \
      "output bytes" status check note
  else
    printf '%-18s %4s %9s %9s %7s %8s %8s %14s %8s %8s  %s\n' workload runs "1: s" "2: s" \
      "1/2" "1: MiB" "2: MiB" "output bytes" "1: check" "2: check" note
  fi
}

bench_workload() {
  local w=$1 dir=$bench_dir/$1
  long=0 needs='' floor='' steps='' expect='' env=()
  unset -f generate
  [ -f "$dir/workload.conf" ] && . "$dir/workload.conf"
  runs=$short_runs
  [ "$long" = 1 ] && runs=$long_runs
  rm -f "$work"/*.times "$work"/*.rss "$work"/*.status "$work"/*.sum "$work"/*.expect \
    "$work/floor.out" "$work/stderr"

  local usable=() i
  for i in "${!binaries[@]}"; do
    usable[i]=1
    if [ "$needs" = trace-setting ] && ! supports_trace_setting "${binaries[i]}"; then
      usable[i]=0
    fi
  done

  local run_dir=$dir
  if declare -F generate >/dev/null && [[ " ${usable[*]} " == *" 1 "* ]]; then
    run_dir=$work/$w
    mkdir -p "$run_dir"
    cp "$dir"/* "$run_dir"/
    (cd "$run_dir" && generate) || die "cannot generate the files of $w"
  fi

  (
    cd "$run_dir" || exit 1
    for ((r = 0; r < runs; ++r)); do
      for i in "${!binaries[@]}"; do
        [ "${usable[i]}" = 1 ] && timed_run "$work/$i" env "${env[@]}" "${binaries[i]}" metafile
      done
    done
    if [ "$check" = 1 ]; then
      for i in "${!binaries[@]}"; do
        [ "${usable[i]}" = 1 ] && checking_run "${binaries[i]}" "$i"
      done
    fi
  )
  [ "$run_dir" = "$dir" ] || rm -rf "$run_dir"

  if [ "$floor" = bb5 ]; then
    cc -O2 -o "$work/bb5" "$bench_dir/tools/bb5.c" || die "cannot compile tools/bb5.c"
    for ((r = 0; r < runs; ++r)); do
      local start=$EPOCHREALTIME
      "$work/bb5" >"$work/floor.out"
      elapsed "$start" >>"$work/floor.times"
    done
  fi

  local expected time0 rss0 status0='' sum0=''
  expected=$(saved_checksum "$w")
  time0=$(median "$work/0.times")
  rss0=$(median "$work/0.rss")
  [ -f "$work/0.status" ] && status0=$(sort -u "$work/0.status" | paste -sd/)
  [ -f "$work/0.sum" ] && sum0=$(cut -d' ' -f1 "$work/0.sum")
  local note
  note=$(workload_note)

  if [ ${#binaries[@]} -eq 1 ]; then
    printf '%-18s %4s %9s %8s %14s %6s %8s  %s\n' "$w" "$runs" "${time0:--}" "$(mib "${rss0:--}")" \
      "${sum0:--}" "${status0:--}" "$(check_text 0 "$expected")" "$note"
  else
    local time1 rss1 ratio
    [ -n "$sum0" ] || { [ -f "$work/1.sum" ] && sum0=$(cut -d' ' -f1 "$work/1.sum"); }
    time1=$(median "$work/1.times")
    rss1=$(median "$work/1.rss")
    ratio=$(awk -v a="${time0:-}" -v b="${time1:-}" 'BEGIN {
      if (a == "" || b == "" || b == 0) print "-"; else printf "%.3f", a / b }')
    printf '%-18s %4s %9s %9s %7s %8s %8s %14s %8s %8s  %s\n' "$w" "$runs" "${time0:--}" \
      "${time1:--}" "$ratio" "$(mib "${rss0:--}")" "$(mib "${rss1:--}")" "${sum0:--}" \
      "$(check_text 0 "$expected")" "$(check_text 1 "$expected")" "$note"
  fi
  if [ "$record" = 1 ] && [ -f "$work/0.sum" ]; then
    record_checksum "$w" "$(cat "$work/0.sum")"
  fi
}

for i in "${!binaries[@]}"; do echo "program $((i + 1)): ${binaries[i]}"; done
print_header
for w in "${selected[@]}"; do bench_workload "$w"; done
