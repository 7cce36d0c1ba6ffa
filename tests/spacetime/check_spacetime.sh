#!/usr/bin/env bash
# TESSELITE_SPACETIME through the program: a PNG for every run with one configuration all
# along, none for a run that branches, the same bytes with acceleration on and off, at most
# 4096 pixels each way, and a folder that cannot be written refused at start-up.
# Usage: check_spacetime.sh TESSELITE EXAMPLES_FOLDER
set -euo pipefail
bin=$1
examples=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

fail() {
  echo "FAILED: $1" >&2
  exit 1
}

# The width and height a PNG file's header gives, as "W H".
png_size() {
  local bytes
  bytes=$(od -An -tu1 -j16 -N8 "$1")
  # shellcheck disable=SC2086
  set -- $bytes
  echo "$(($1 << 24 | $2 << 16 | $3 << 8 | $4)) $(($5 << 24 | $6 << 16 | $7 << 8 | $8))"
}

is_png() {
  [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ]
}

# The examples: the deterministic machines (rows 2, 6 to 9 and the 3-tape copy of row 1)
# and the nondeterministic guess of row 4, whose runs branch.
for accelerate in on off; do
  mkdir "$dir/$accelerate"
  (cd "$examples" && TESSELITE_TRACE=none TESSELITE_ACCELERATE=$accelerate \
    TESSELITE_SPACETIME="$dir/$accelerate" "$bin" metafile >"$dir/$accelerate.out")
done
for name in metafile-row2-set1 metafile-row2-set2 metafile-row2-set3 metafile-row6-set1 \
  metafile-row7-set1 metafile-row8-set1 metafile-row9-set1; do
  file="$dir/on/$name-spacetime.png"
  [ -f "$file" ] || fail "no diagram $name"
  is_png "$file" || fail "$name is no PNG"
  cmp -s "$file" "$dir/off/$name-spacetime.png" || fail "$name differs with acceleration off"
done
[ -z "$(ls "$dir/on" | grep -E '^metafile-row4-')" ] || fail "a run that branches has a diagram"
# BB(4): 107 steps on 14 cells, a row a step.
[ "$(png_size "$dir/on/metafile-row9-set1-spacetime.png")" = "14 108" ] ||
  fail "BB(4)'s diagram is $(png_size "$dir/on/metafile-row9-set1-spacetime.png")"

# BB(5): 47,176,870 steps on 12,289 cells, sampled and narrowed to at most 4096 each way.
mkdir "$dir/bb5"
(cd "$examples" && TESSELITE_TRACE=none TESSELITE_MAX_CONFIGURATIONS=100000000 TESSELITE_ROWS=1 \
  TESSELITE_SPACETIME="$dir/bb5" "$bin" champions.meta >/dev/null)
read -r width height < <(png_size "$dir/bb5/champions.meta-row1-set1-spacetime.png")
[ "$width" -le 4096 ] && [ "$height" -le 4096 ] && [ "$height" -ge 2048 ] ||
  fail "BB(5)'s diagram is $width x $height"

# A folder that cannot be made is refused before anything runs.
touch "$dir/plain-file"
set +e
(cd "$examples" && TESSELITE_SPACETIME="$dir/plain-file/sub" "$bin" metafile >"$dir/bad.out" 2>&1)
status=$?
set -e
[ "$status" -ne 0 ] || fail "a folder that cannot be made was taken"
grep -q -E '^\[ settings    , +[0-9]+ \] FATAL ERROR : Illegal value of TESSELITE_SPACETIME <' \
  "$dir/bad.out" || fail "no message for a folder that cannot be made"
echo "space-time diagrams: passed"
