#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the installed tree: the program, which
# runs the installed examples to their expected verdicts and whose banner names the installed
# documentation, the examples with their catalogue, the importer, the README with every file
# it links and none of the sources' folders, and the man pages, compressed when gzip is there,
# which must render without a warning.
# Usage: check_install.sh CMAKE BUILD_DIR EXPECTED_VERDICTS
# Exits with 77 (skipped) after the tree checks when groff is missing.
set -u

cmake=$1
build_dir=$2
expected=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! "$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "cmake --install failed"
  exit 1
fi

failed=0
bin=$prefix/bin/tesselite
suffix=
command -v gzip >/dev/null && suffix=.gz
page=$prefix/share/man/man1/tesselite.1$suffix
import_page=$prefix/share/man/man1/tesselite-import.1$suffix
docs=$prefix/share/doc/tesselite
examples=$docs/examples
for file in "$page" "$import_page" "$examples/README.md" "$examples/metafile" \
  "$examples/runaway.meta" "$examples/broken.meta" "$examples/champions.meta" "$docs/README.md" \
  "$docs/copyright"; do
  if [ ! -f "$file" ]; then
    echo "not installed: ${file#"$prefix"/}"
    failed=1
  fi
done
# Every file that the installed README links to is installed beside it.
for link in $(grep -o -E '\]\([^)#]+\)' "$docs/README.md" | sed -E 's/^\]\((.*)\)$/\1/'); do
  case $link in *://*) continue ;; esac
  if [ ! -f "$docs/$link" ]; then
    echo "the installed README links $link, which is not installed"
    failed=1
  fi
done
# Nor does it name a folder of the sources but as one of the source tree.
unmarked=$(grep -o -E '`(bench|tests|docs|src|\.ci)/[^`]*`( \(in the source tree\))?' "$docs/README.md" |
  grep -v -F '(in the source tree)')
if [ -n "$unmarked" ]; then
  echo "the installed README names folders that are not installed: $unmarked"
  failed=1
fi
if [ -n "$suffix" ]; then
  for file in "$page" "$import_page"; do
    gzip -t "$file" 2>/dev/null || { echo "not a gzip file: ${file#"$prefix"/}"; failed=1; }
  done
fi
# A man page read as man reads it, compressed or not.
man_text() { if [ -n "$suffix" ]; then gzip -d -c "$1"; else cat "$1"; fi; }

if [ ! -x "$bin" ]; then
  echo "not installed: bin/tesselite"
  exit 1
fi

# The installed program's banner sends its reader to the manual page and the README installed.
documentation=$("$bin" --help | grep -a -F -m 1 'Documentation :')
if [ "$documentation" != $'\t#   Documentation : man tesselite, '"$(realpath "$docs")/README.md" ]; then
  echo "the installed banner's documentation line is: $documentation"
  failed=1
fi

# The importer finds the busy beavers among the installed examples.
exported=$(cd "$examples" && "$prefix/bin/tesselite-import" --export metafile 2>/dev/null |
  awk '{print $1}')
if [ "$exported" != $'1RB1LB_1LA1RZ\n1RB1RZ_1LB0RC_1LC1LA\n1RB1RZ_0RC1RB_1LC1LA\n1RB1LB_1LA0LC_1RZ1LD_1RD0RA' ]; then
  echo "the installed importer exports other machines: $exported"
  failed=1
fi

# The champions are the published machines, in the standard text format.
champions=$(cd "$examples" && "$prefix/bin/tesselite-import" --export champions.meta 2>/dev/null |
  awk '{print $1}')
if [ "$champions" != $'1RB1LC_1RC1RB_1RD0LE_1LA1LD_1RZ0LA\n1RB1RA_1LC1LB_0RF1LD_1RA0LE_1RZ1LF_0LA0LC' ]; then
  echo "the installed champions are other machines: $champions"
  failed=1
fi

verdicts=$(cd "$examples" && "$bin" metafile | grep -a -F ' Result : Input word(s) ')
if ! diff -u "$expected" - <<<"$verdicts"; then
  echo "the installed program on the installed examples gives other verdicts (+ actual)"
  failed=1
fi

if ! command -v groff >/dev/null; then
  echo "groff not found: the man page was not rendered"
  [ "$failed" -eq 0 ] && exit 77
  exit 1
fi
rendered=$(man_text "$page" | groff -man -Tutf8 -ww 2>"$work/warnings")
if [ -s "$work/warnings" ]; then
  echo "the man page renders with warnings:"
  cat "$work/warnings"
  failed=1
fi
man_text "$import_page" | groff -man -Tutf8 -ww >/dev/null 2>"$work/warnings"
if [ -s "$work/warnings" ]; then
  echo "the importer's man page renders with warnings:"
  cat "$work/warnings"
  failed=1
fi
# The sections that a reader of the page looks for, in this order.
headings=$(sed 's/.\x08//g' <<<"$rendered" | grep -a -x -E '[A-Z][A-Z ]*')
want=$'NAME\nSYNOPSIS\nDESCRIPTION\nINPUT FILES\nTHE RUN\nOUTPUT\nEXIT STATUS\nENVIRONMENT\nFILES\nEXAMPLES\nSEE ALSO'
if [ "$headings" != "$want" ]; then
  echo "the man page's sections differ:"
  diff -u <(printf '%s\n' "$want") <(printf '%s\n' "$headings")
  failed=1
fi
exit "$failed"
