#!/usr/bin/env bash
# Writes the fuzz target's seed corpus: one input per end-to-end case that reads a metafile
# and one per row of the examples' metafile, each the metafile's text followed by
# "#FILE NAME" and the text of every other file.
#
#   make_seed_corpus.sh OUT_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 OUT_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$1
mkdir -p "$out"

# Appends a file's text, ended by a newline, so that the next mark starts a line.
append_text() {
  cat "$1"
  if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" != '\n' ]; then echo; fi
}

# seed NAME DIR METAFILE FILE...: the metafile from DIR, then every FILE of DIR.
seed() {
  local name=$1 dir=$2 metafile=$3 file
  shift 3
  {
    append_text "$metafile"
    for file in "$@"; do
      [ -f "$dir/$file" ] || continue
      echo "#FILE $file"
      append_text "$dir/$file"
    done
  } > "$out/$name"
}

for case_dir in "$here"/../e2e/cases/*/; do
  case_name=$(basename "$case_dir")
  metafile=metafile
  [ -f "$case_dir/args" ] && metafile=$(head -n 1 "$case_dir/args")
  [ -n "$metafile" ] && [ -f "$case_dir/$metafile" ] || continue
  files=()
  for file in "$case_dir"*; do
    file=$(basename "$file")
    case $file in args | expected | "$metafile") ;; *) files+=("$file") ;; esac
  done
  seed "e2e-$case_name" "$case_dir" "$case_dir/$metafile" "${files[@]}"
done

examples=$here/../../examples
row_no=0
while read -r descr tapes states alphabet transitions words; do
  row_no=$((row_no + 1))
  printf '%s %s %s %s %s %s\n' "$descr" "$tapes" "$states" "$alphabet" "$transitions" "$words" \
    > "$out/.row"
  # shellcheck disable=SC2086
  seed "examples-row-$row_no" "$examples" "$out/.row" "$descr" "$states" "$alphabet" \
    "$transitions" $words
done < "$examples/metafile"
rm -f "$out/.row"
