#!/usr/bin/env bash
# Runs the program on one metafile of examples/ (with examples/ as working directory) and
# checks that it exits with 0 and that the lines carrying a verdict or a message are exactly
# those of the expected file, in that order; a message line's number is written "###" there.
# Usage: check_example.sh BINARY EXAMPLES_DIR METAFILE EXPECTED
set -u

bin=$1
examples_dir=$2
metafile=$3
expected=$4

out=$(mktemp)
trap 'rm -f "$out"' EXIT

(cd "$examples_dir" && "$bin" "$metafile") >"$out" 2>&1
status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0"
  failed=1
fi
# Every line that carries a verdict or a message, well-formed or not, goes into the comparison.
if ! grep -a -e ' Result : Input word(s) ' -e '^\[ ' "$out" |
  sed -E 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' | diff -u "$expected" -; then
  echo "verdicts and messages differ from $expected (- expected, + actual)"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "--- last lines of the output ---"
  tail -n 40 "$out"
fi
exit "$failed"
