#!/usr/bin/env bash
# Writes the DOT pictures of the examples (and of a machine with names that need escaping),
# renders each with Graphviz to SVG and checks that dot succeeds without a warning and
# that the SVG is well-formed XML. Exits 77 (skipped) when Graphviz is not installed.
# Usage: render_pictures.sh WRITE_PICTURES EXAMPLES_DIR METAFILE
set -u

writer=$1
examples_dir=$2
metafile=$3

if ! command -v dot >/dev/null; then
  echo "Graphviz (dot) is not installed: skipped"
  exit 77
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

if ! "$writer" "$examples_dir" "$metafile" "$dir" >"$dir/written"; then
  echo "writing the pictures failed"
  exit 1
fi

failed=0
diagrams=$(grep -c -e '-states\.dot$' "$dir/written")
trees=$(grep -c -e '-run[0-9]*\.dot$' "$dir/written")
if [ "$diagrams" -lt 2 ] || [ "$trees" -lt 2 ]; then
  echo "expected state diagrams and computation trees, got:"
  cat "$dir/written"
  failed=1
fi

while read -r name; do
  if ! dot -Tsvg "$dir/$name" -o "$dir/$name.svg" 2>"$dir/errors"; then
    echo "dot failed on $name:"
    cat "$dir/errors"
    failed=1
    continue
  fi
  if [ -s "$dir/errors" ]; then
    echo "dot warned on $name:"
    cat "$dir/errors"
    failed=1
  fi
  if command -v xmllint >/dev/null; then
    if ! xmllint --noout "$dir/$name.svg"; then
      echo "$name.svg is not well-formed XML"
      failed=1
    fi
  elif ! head -c 5 "$dir/$name.svg" | grep -q '<?xml' || ! grep -q '<svg' "$dir/$name.svg"; then
    echo "$name.svg is not an SVG file"
    failed=1
  fi
done <"$dir/written"

echo "$diagrams state diagrams and $trees computation trees rendered"
exit "$failed"
