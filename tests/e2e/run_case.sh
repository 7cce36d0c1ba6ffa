#!/usr/bin/env bash
# Runs one end-to-end case and compares its standard output with the expected text.
#
#   run_case.sh BINARY CASE_DIR [RUNNER]
#
# RUNNER, when given, runs BINARY (as `node` runs the WebAssembly build's tesselite.js).
#
# CASE_DIR holds the case's input files, an optional file `args` (the arguments after
# the program name, one per line; an empty line is an empty argument) and `expected`,
# the whole expected standard output. In `expected` a line "@@ NAME" stands for the
# text of fragments/NAME (fragments may use "@@ NAME" lines too).
#
# What truly varies is masked before the comparison, in the actual output only:
#   the banner's date and time      -> "<tab># <DATE>"
#   the banner's compiler line      -> "<tab># <COMPILER>"
#   the line number of message lines -> "###"
set -u

if [ $# -ne 2 ] && [ $# -ne 3 ]; then
  echo "usage: $0 BINARY CASE_DIR [RUNNER]" >&2
  exit 2
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fragments=$here/fragments
binary=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
case_dir=$(cd "$2" && pwd)
runner=(${3:+"$3"})

if [ ! -f "$case_dir/expected" ]; then
  echo "no file 'expected' in $case_dir" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/case"
cp -R "$case_dir/." "$work/case/"

args=()
if [ -f "$case_dir/args" ]; then
  mapfile -t args < "$case_dir/args"
fi

# Writes the expected text with every "@@ NAME" line replaced by its fragment.
expand() {
  local line name
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ $line == '@@ '* ]]; then
      name=${line#@@ }
      if [ ! -f "$fragments/$name" ]; then
        echo "unknown fragment '$name'" >&2
        return 1
      fi
      expand < "$fragments/$name" || return 1
    else
      printf '%s\n' "$line"
    fi
  done
}

expand < "$case_dir/expected" > "$work/expected" || exit 2

(cd "$work/case" && exec -a tesselite "${runner[@]}" "$binary" "${args[@]}") \
  < /dev/null > "$work/raw" 2> "$work/stderr"
status=$?

sed -E \
  -e 's/^\t# [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}$/\t# <DATE>/' \
  -e 's/^\t# (g\+\+|clang) version [0-9]+\.[0-9]+\.[0-9]+$/\t# <COMPILER>/' \
  -e 's/^(\[ [^,]{12}, )[ 0-9]*[0-9]( \] )/\1###\2/' \
  "$work/raw" > "$work/actual"

failed=0
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0"
  failed=1
fi
if [ -s "$work/stderr" ]; then
  echo "standard error:"
  cat "$work/stderr"
fi
if ! diff -u --label expected --label actual "$work/expected" "$work/actual"; then
  failed=1
fi
exit "$failed"
