#!/usr/bin/env bash
# Runs one workload of this folder (runaway or bounce) and prints the wall time, the peak
# memory and the number of output bytes, with the lines that tell how its runs ended.
# Builds nothing. Usage: run_bench.sh WORKLOAD [BINARY]
# BINARY defaults to ../build/src/run/tesselite, taken relative to this script's folder;
# a path given as argument is taken relative to the current directory.
set -euo pipefail

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
workload=${1:?usage: run_bench.sh WORKLOAD [BINARY]}
if [ ! -f "$bench_dir/$workload/metafile" ]; then
  echo "no workload $workload in $bench_dir" >&2
  exit 1
fi
bin=${2:-$bench_dir/../build/src/run/tesselite}
if [ ! -x "$bin" ]; then
  echo "no executable program at $bin (build it first, or pass its path)" >&2
  exit 1
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$bench_dir/$workload"
set +e

# The timed run writes its trace to /dev/null, so that no reader slows the writer down.
TIMEFORMAT=%R
if [ -x /usr/bin/time ]; then
  /usr/bin/time -v -o "$tmp/time" "$bin" metafile >/dev/null
  status=$?
  wall="$(sed -n 's/^[[:space:]]*Elapsed (wall clock) time.*: //p' "$tmp/time") (m:ss or h:mm:ss)"
  rss_kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$tmp/time")
else
  echo "/usr/bin/time is missing: no peak memory figure, wall time from bash's time"
  { time "$bin" metafile >/dev/null; } 2>"$tmp/time"
  status=$?
  wall="$(tail -n 1 "$tmp/time") s"
  rss_kb=
fi

# A second, untimed run counts the bytes and keeps the lines that tell how the run ended.
"$bin" metafile | tee >(grep -F -e 'Computation stopped' -e ' Result : Input word(s) ' \
  >"$tmp/ending") | wc -c >"$tmp/bytes"
sleep 1  # lets the side copy's grep finish writing
set -e

echo "program exit status : $status"
sed 's/^/run ending          : /' "$tmp/ending"
echo "wall time           : $wall"
if [ -n "$rss_kb" ]; then
  echo "peak memory (RSS)   : $rss_kb kB ($((rss_kb / 1024)) MiB)"
fi
echo "output bytes        : $(tr -d ' ' <"$tmp/bytes")"
