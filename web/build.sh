#!/usr/bin/env bash
# Builds the program compiled to WebAssembly and the page into build-web/ (beside web/):
#   build-web/tesselite.js   the program as a command for Node: node build-web/tesselite.js METAFILE
#   build-web/web/           the page; serve it with: python3 -m http.server -d build-web/web
# It needs emscripten and Node (Debian: apt-get install emscripten nodejs npm), and installs
# nothing but the page's npm packages, with `npm ci` in web/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-web

if ! command -v emcmake >/dev/null; then
  echo "web/build.sh: emscripten is missing (apt-get install emscripten)" >&2
  exit 1
fi
# emscripten's optimizer finds the Node modules it needs only there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# The packages of package-lock.json, once for each change of it.
if ! cmp -s "$root/web/package-lock.json" "$root/web/node_modules/.tesselite-lock.json"; then
  (cd "$root/web" && npm ci --no-audit --no-fund)
  cp "$root/web/package-lock.json" "$root/web/node_modules/.tesselite-lock.json"
fi

emcmake cmake -S "$root" -B "$build" -DBUILD_TESTING=OFF
cmake --build "$build" --parallel 8
chmod +x "$build/tesselite.js" "$build/tesselite-import.js"
