#!/usr/bin/env bash
# The check against a copy of src with two includes planted: one of a unit that the file's
# library does not link, which must be named with its line, and one of a unit that comes
# through a link (dot links turing-m, which passes tape on), which must pass.
# Usage: stray_include.sh CHECK ALLOWED_INCLUDES SRC_FOLDER
set -euo pipefail
check=$1
allowed_file=$2
src=$3

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -R "$src" "$copy/src"
echo '#include "run/run.h"' >>"$copy/src/common/types.h"
stray_line=$(wc -l <"$copy/src/common/types.h")
echo '#include "tape/tape.h"' >>"$copy/src/dot/dot.cpp"

if found=$(bash "$check" "$allowed_file" "$copy/src"); then
  echo "the check passed a header of common that includes run/"
  exit 1
fi
expected="src/common/types.h:$stray_line: includes run/, which tesselite_common does not link"
if [ "$found" != "$expected" ]; then
  printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$found"
  exit 1
fi
