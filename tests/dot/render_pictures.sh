#!/usr/bin/env bash
# Writes the DOT pictures of the examples (and of a machine with names that need escaping),
# renders each with Graphviz to SVG and checks that dot succeeds without a warning, that
# the SVG is well-formed XML and that no label is drawn over another. Exits 77 (skipped) when
# Graphviz is not installed.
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
trees=$(grep -c -e '-set[0-9]*\.dot$' "$dir/written")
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

# The machine with strange names is written last: its pictures must show each name as
# it is, byte for byte (a byte that is not UTF-8 as \xHH).
svg_texts() {
  sed -n 's/.*<text[^>]*>\(.*\)<\/text>.*/\1/p' "$1" |
    sed -e 's/&quot;/"/g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&#45;/-/g' -e 's/&#39;/'"'"'/g' \
      -e 's/&amp;/\&/g' | LC_ALL=C sort
}
strange_diagram=$(grep -e '-states\.dot$' "$dir/written" | tail -n 1)
case $strange_diagram in
  strange-*-row1-states.dot) ;;
  *) echo "the last diagram is $strange_diagram" ;;
esac
strange_number=$(grep -o -E 'label="strange row 1 : NTM #[0-9]+"' "$dir/$strange_diagram" | grep -o -E '[0-9]+"$' | tr -d '"')
{
  echo "strange row 1 : NTM #$strange_number"
  cat <<'TEXTS'
q"0\
q&amp;1
q
2
{<end>}
0-1: \xE9/<b>,R
0-2: \xE9/\xE9,N
1-1: <b>/\xE9,L
TEXTS
} | LC_ALL=C sort >"$dir/expected"
if ! svg_texts "$dir/$strange_diagram.svg" | diff -u "$dir/expected" -; then
  echo "$strange_diagram.svg does not show the names as they are (- expected, + shown)"
  failed=1
fi

# No label is drawn over another: the texts of every picture where dot places them.
if command -v jq >/dev/null; then
  while read -r name; do
    overprints=$(dot -Tjson "$dir/$name" | jq -r -f "$(dirname "$0")/overprints.jq")
    if [ -n "$overprints" ]; then
      echo "labels overprint in $name:"
      echo "$overprints"
      failed=1
    fi
  done <"$dir/written"
else
  echo "jq is not installed: the labels' places were not checked"
fi

echo "$diagrams state diagrams and $trees computation trees rendered"
exit "$failed"
