#!/usr/bin/env bash
# The importer against what a real system gives it: a file that never ends, read at most as
# far as the program reads a line (1 GiB), and links planted in the output folder, which it
# never writes through, nor over a file it reads.
# Usage: check_import_faults.sh IMPORT_BINARY
set -u

import=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

printf '1RB1LB_1LA1RZ\n' >lines.txt
endless='a line longer than 1073741824 bytes: the file is read no further'
# WHAT|COMMAND|WHAT IS PLANTED IN out/ BEFORE|STATUS|STANDARD ERROR
for case_line in \
  "export of a file that never ends|--export /dev/zero||2|tesselite-import: /dev/zero:1: $endless" \
  "import of a file that never ends|-o out /dev/zero||1|tesselite-import: /dev/zero:1: $endless" \
  "a symbolic link for the rules|-o out lines.txt|symbolic machine1.rul|2|tesselite-import: write error on out/machine1.rul: Too many levels of symbolic links" \
  "a symbolic link for the metafile|-o out lines.txt|symbolic metafile|2|tesselite-import: write error on out/metafile: Too many levels of symbolic links" \
  "a hard link for the rules|-o out lines.txt|hard machine1.rul|0|" \
  "a hard link for the shared states|-o out lines.txt|hard states2.sta|0|" \
  "the metafile as the input|-o out out/metafile|input metafile|2|tesselite-import: out/metafile is a file the import reads: not written" \
  "the rules as the input|-o out out/machine1.rul|input machine1.rul|2|tesselite-import: out/machine1.rul is a file the import reads: not written"; do
  IFS='|' read -r what command planted status message <<<"$case_line"
  rm -rf out && mkdir out
  echo precious >precious.txt
  read -r kind name <<<"$planted"
  case $kind in
    symbolic) ln -s ../precious.txt "out/$name" ;;
    hard) ln precious.txt "out/$name" ;;
    input) cp lines.txt "out/$name" ;;
  esac
  # shellcheck disable=SC2086
  timeout 60 "$import" $command >stdout 2>stderr
  actual=$?
  [ "$actual" -eq "$status" ] || fail "$what: exit status $actual, expected $status"
  [ "$(head -n 1 stderr)" = "$message" ] || fail "$what: standard error says '$(cat stderr)'"
  [ "$(cat precious.txt)" = precious ] || fail "$what: the file outside the folder was changed"
  [ "$kind" = input ] && ! cmp -s lines.txt "out/$name" && fail "$what: the input was changed"
  if [ "$kind" = hard ]; then
    [ "$(stat -c %h "out/$name")" -eq 1 ] || fail "$what: the file written is still linked"
    [ -s "out/$name" ] || fail "$what: nothing written"
  fi
done
exit "$failed"
