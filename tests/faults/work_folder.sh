# shellcheck shell=bash
# Sourced by the fault scripts, once `here` (this folder) and `binary` (the program) are
# set: a fresh work folder holding the fixture, removed at exit, made the working one;
# `fail`, which notes a failure in `failed`; `picture_name`.
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/fixture/* "$work/"
cd "$work" || exit 2

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# The name that a run of metafile $1 gives its picture $2 (row1-states, row1-set1), as a run
# that draws them names it: the name stands for where the metafile and the run are.
picture_name() {
  TESSELITE_DOT=probe-pictures TESSELITE_TRACE=none "$binary" "$1" > /dev/null 2>&1
  (cd probe-pictures && ls) | grep -e "-$2\.dot\$"
  rm -rf probe-pictures
}
