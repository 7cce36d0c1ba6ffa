#!/usr/bin/env bash
# Fails on an #include "X/..." in src/Y/ whose target does not link unit X, directly or through
# what the units it links pass on. Usage: check_includes.sh ALLOWED_INCLUDES SRC_FOLDER, where
# each line of ALLOWED_INCLUDES is PLACE|TARGETS|UNITS (tests/layering/CMakeLists.txt).
set -euo pipefail
allowed_file=$1
src=$2

declare -A units_of owners_of
while IFS='|' read -r place owners units; do
  [ -n "$place" ] || continue
  units_of[$place]=" $units "
  owners_of[$place]=$owners
done <"$allowed_file"

status=0
while IFS= read -r -d '' file; do
  path=${file#"$src"/}
  unit=${path%%/*}
  place=$path
  [ -v "units_of[$place]" ] || place=$unit/
  if [ ! -v "units_of[$place]" ]; then
    echo "src/$path: no library of src/$unit holds it"
    status=1
    continue
  fi
  while IFS=: read -r line used; do
    [ "$used" != "$unit" ] && [ -d "$src/$used" ] || continue
    [[ ${units_of[$place]} == *" $used "* ]] && continue
    echo "src/$path:$line: includes $used/, which ${owners_of[$place]} does not link"
    status=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^/">]+/' "$file" |
    sed -E 's/^([0-9]+):[^"<]*["<]([^/">]+)\/.*/\1:\2/')
done < <(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
exit $status
