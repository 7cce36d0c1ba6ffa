#!/usr/bin/env bash
# The WebAssembly build against the native program on partition and busybeaver5, trace
# none, one thread: PAIRS pairs of runs, the native program then the Node command, each
# pair's ratio taken, medians printed; then the page in Chromium, where it is installed.
# "run s" is the run's own time as the summary gives it (wall_seconds), "whole s" the
# process's from start to end (for the page: the program from its start to its end in the
# Web Worker, Node and the browser aside).
# Usage: bench/web_compare.sh [NATIVE] [BUILD_WEB_DIR] [--pairs N]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
native=$here/../build/tesselite
build_web=$here/../build-web
pairs=9
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    --pairs) pairs=${2:?--pairs needs a number}; shift ;;
    *) positional+=("$1") ;;
  esac
  shift
done
[ ${#positional[@]} -gt 0 ] && native=${positional[0]}
[ ${#positional[@]} -gt 1 ] && build_web=${positional[1]}
native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")
build_web=$(cd "$build_web" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# run_once PROGRAM... : "WHOLE_SECONDS RUN_SECONDS" of one run in the workload's folder.
run_once() {
  local start end
  start=$(date +%s%N)
  TESSELITE_SUMMARY=$work/summary.jsonl "$@" metafile > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(grep -o '"wall_seconds":[0-9.e-]*' "$work/summary.jsonl" | cut -d: -f2)" |
    awk '{ printf "%.6f %.6f\n", $1 / 1e6, $2 }'
}

printf '%-26s %5s %9s %9s %7s %9s %9s %7s %9s %7s\n' workload pairs "native" "node" "ratio" \
  "native" "node" "ratio" "page" "ratio"
printf '%-26s %5s %9s %9s %7s %9s %9s %7s %9s %7s\n' "" "" "run s" "run s" "" "whole s" \
  "whole s" "" "whole s" "/nat."
while read -r name folder settings; do
  cd "$here/$folder"
  : > "$work/pairs"
  for ((k = 0; k < pairs; ++k)); do
    # shellcheck disable=SC2086
    read -r nw nr < <(run_once env $settings "$native")
    # shellcheck disable=SC2086
    read -r ww wr < <(run_once env $settings node "$build_web/tesselite.js")
    echo "$nr $wr $nw $ww" >> "$work/pairs"
  done
  col() { awk -v c="$1" '{ print $c }' "$work/pairs" | median; }
  ratio() { awk -v a="$1" -v b="$2" '{ print $b / $a }' "$work/pairs" | median; }
  page=-
  page_ratio=-
  if command -v chromium >/dev/null && [ -d "$here/../web/node_modules/playwright-core" ]; then
    # shellcheck disable=SC2086
    page=$(node "$here/tools/page_time.mjs" "$build_web" "$here/$folder" "$pairs" $settings | median)
    page_ratio=$(awk -v p="$page" -v n="$(col 3)" 'BEGIN { printf "%.2f", p / n }')
  fi
  printf '%-26s %5d %9.4f %9.4f %7.2f %9.4f %9.4f %7.2f %9s %7s\n' "$name" "$pairs" "$(col 1)" \
    "$(col 2)" "$(ratio 1 2)" "$(col 3)" "$(col 4)" "$(ratio 3 4)" "$page" "$page_ratio"
done <<'EOF'
partition partition TESSELITE_TRACE=none
busybeaver5 busybeaver5 TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=100000000
busybeaver5-stepped busybeaver5 TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=100000000 TESSELITE_ACCELERATE=off
EOF
