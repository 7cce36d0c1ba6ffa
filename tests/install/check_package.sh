#!/usr/bin/env bash
# Makes the Debian package of the build into a fresh folder and checks that it installs
# the program, the importer, their man pages (compressed, as Debian wants them), the
# README with its pictures, the copyright file and the examples under /usr.
# Usage: check_package.sh CPACK BUILD_DIR
# Exits with 77 (skipped) when dpkg-deb, which lists the package, is missing.
set -u

cpack=$1
build_dir=$2

if ! command -v dpkg-deb >/dev/null; then
  echo "dpkg-deb not found: no package made"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! (cd "$build_dir" && "$cpack" -G DEB -B "$work") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "cpack -G DEB failed"
  exit 1
fi
packages=("$work"/*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
  echo "expected one .deb in the package folder, found: ${packages[*]}"
  exit 1
fi

contents=$(dpkg-deb -c "${packages[0]}" | awk '{print $NF}')
failed=0
suffix=
command -v gzip >/dev/null && suffix=.gz
for path in ./usr/bin/tesselite ./usr/share/man/man1/tesselite.1$suffix ./usr/bin/tesselite-import \
  ./usr/share/man/man1/tesselite-import.1$suffix ./usr/share/doc/tesselite/copyright \
  ./usr/share/doc/tesselite/README.md ./usr/share/doc/tesselite/doc/images/guess-states.svg \
  ./usr/share/doc/tesselite/doc/images/guess-run1.svg \
  ./usr/share/doc/tesselite/examples/README.md ./usr/share/doc/tesselite/examples/metafile; do
  if ! grep -q -x -F "$path" <<<"$contents"; then
    echo "not in the package: $path"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "--- package contents ---"
  printf '%s\n' "$contents"
fi
exit "$failed"
