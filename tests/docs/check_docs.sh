#!/usr/bin/env bash
# The README and the man pages against the program: no message line quotes the source line
# that wrote it (those move with every change), and the samples of the settings line and of
# the summary are what the program writes.
# Usage: check_docs.sh TESSELITE SOURCE_DIR
set -u
bin=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

cd "$source_dir" || exit 1
documents=(README.md examples/README.md doc/*.1 docs/*.md)
if grep -n -E '\[ [a-z-]+ *, *[0-9]+ \]' "${documents[@]}"; then
  fail "a document quotes a message line's source line number; write ### instead"
fi

# The settings line of the README's example command.
sample=$(grep -E $'^\t---> SETTINGS : max configurations 50000000,' README.md)
line=$(cd "$work" && env TESSELITE_MAX_CONFIGURATIONS=50000000 TESSELITE_MAX_MEMORY=4G \
  TESSELITE_TRACE=none TESSELITE_SUMMARY=runs.jsonl "$bin" metafile | grep -F -- '---> SETTINGS')
[ "$line" = "$sample" ] || fail "the README's settings line is <$sample>, the program's <$line>"

# The README's path of the guessing machine, lines as the program writes them.
sample=$(awk '/accepting branch of the guessing machine/ { found = 1; next }
  found && /^```$/ { if (block) exit; block = 1; next }
  block { print }' README.md)
path=$(cd examples && TESSELITE_TRACE=path TESSELITE_ROWS=4 "$bin" metafile)
[ -n "$sample" ] && [[ $path == *"$sample"* ]] || fail "the README's path sample is not the program's: <$sample>"

# The summary objects that the README shows of the examples, but for the time taken.
if command -v jq >/dev/null; then
  summary_of() {  # summary_of METAFILE: the summary of the examples' METAFILE, times dropped
    (cd examples && TESSELITE_TRACE=none TESSELITE_SUMMARY="$work/$1.jsonl" "$bin" "$1" >/dev/null)
    jq -c 'del(.wall_seconds)' "$work/$1.jsonl"
  }
  run=$(grep -E '^\{"machine":2,.*"input_words_file":"incr1.in"' README.md | jq -c 'del(.wall_seconds)')
  summary_of metafile | grep -q -x -F -- "$run" || fail "the README's run object is not the program's: $run"
  row=$(grep -E '^\{"machine":1,"description_file":"broken.dsc"' README.md | jq -c .)
  summary_of broken.meta | grep -q -x -F -- "$row" || fail "the README's failed row is not the program's: $row"
else
  echo "jq is missing: the summary samples are not compared"
fi

# The README's results table of examples/broken.meta, line for line.
sample=$(awk '/^The results table of `examples\/broken.meta`/ { found = 1; next }
  found && /^```$/ { if (block) exit; block = 1; next }
  block { print }' README.md)
table=$(cd examples && TESSELITE_TRACE=none TESSELITE_TABLE=/dev/stdout "$bin" broken.meta |
  tr -d '\r' | grep -E '^(row,set,|[0-9]+,[0-9]+,)')
[ -n "$sample" ] && [ "$sample" = "$table" ] || fail "the README's table is not the program's: <$sample>"
exit "$failed"
