#!/usr/bin/env bash
# Runs the program on examples/metafile (with examples/ as working directory) and checks
# that it exits with 0, reports no fatal error and no warning, and that the verdict lines
# are exactly those listed in the expected-verdicts file, in that order.
# Usage: check_verdicts.sh BINARY EXAMPLES_DIR EXPECTED_VERDICTS
set -u

bin=$1
examples_dir=$2
expected=$3

out=$(mktemp)
trap 'rm -f "$out"' EXIT

(cd "$examples_dir" && "$bin" metafile) >"$out" 2>&1
status=$?

failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0"
  failed=1
fi
if grep -n -F 'FATAL ERROR' "$out"; then
  echo "the output holds fatal error lines (above)"
  failed=1
fi
if grep -n -F 'WARNING     : ' "$out"; then
  echo "the output holds warning lines (above)"
  failed=1
fi
# Every line that carries a verdict, well-formed or not, goes into the comparison.
if ! grep -F ' Result : Input word(s) ' "$out" | diff -u "$expected" -; then
  echo "verdicts differ from $expected (- expected, + actual)"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "--- last lines of the output ---"
  tail -n 40 "$out"
fi
exit "$failed"
