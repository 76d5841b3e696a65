#!/usr/bin/env bash
# Builds the static site: web/build_site.sh <out-dir> [<build-dir>]
# The WebAssembly module (Emscripten, into <build-dir>, default build-web/),
# the page's files, objects.json, the help patches and the README; and the
# deken packages of out/ when ./build.sh package has written them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
build=${2:-$root/build-web}
command -v emcmake >/dev/null || { echo "No Emscripten (apt-get install emscripten)" >&2; exit 3; }
# Debian's Emscripten finds its JavaScript helpers (acorn) through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# (emcmake says on stderr what it runs: not worth a line each time.)
emcmake cmake -S "$root/web" -B "$build" -DCMAKE_BUILD_TYPE=Release 2>&1 >/dev/null | sed '/^configure: /d' >&2
cmake --build "$build" -j"${ZELTA_JOBS:-6}" >/dev/null

rm -rf "$out"
mkdir -p "$out/help"
cp "$root"/web/site/* "$out/"
cp "$build/zelta.wasm" "$root/objects.json" "$root/README.md" "$root/LICENSE" "$out/"
cp "$root"/help/*.pd "$out/help/"
# Static hosts list no folders: the help patches, and the deken packages
# that ./build.sh package has written into out/, get a page of their own.
shopt -s nullglob
packages=("$root"/out/*.dek)
if [ ${#packages[@]} -gt 0 ]; then
  mkdir -p "$out/packages"
  cp "${packages[@]}" "$out/packages/"
fi
{
  echo '<!doctype html><html lang="en"><head><meta charset="utf-8">'
  echo '<meta name="viewport" content="width=device-width, initial-scale=1">'
  echo '<title>zelta help patches and packages</title><link rel="stylesheet" href="../style.css"></head><body>'
  echo '<main><section class="panel"><h1>Help patches</h1>'
  echo '<p>Open one in Pd: every control as a slider, the messages, an output level. <a href="../index.html">Back to the page</a></p><ul>'
  for patch in "$out"/help/*.pd; do
    name=$(basename "$patch")
    echo "<li><a href=\"$name\" download>$name</a></li>"
  done
  echo '</ul><h1>Packages</h1>'
  echo '<p>In Pd: <em>Help, Find externals</em>, then in that window <em>File, Install DEK file...</em>, and pick the package of your platform (<a href="../README.md">README</a>, Installing).</p><ul>'
  for package in "$out"/packages/*.dek; do
    name=$(basename "$package")
    echo "<li><a href=\"../packages/$name\" download>$name</a></li>"
  done
  [ ${#packages[@]} -gt 0 ] || echo '<li>None in this build: <code>./build.sh package</code> writes them.</li>'
  echo '</ul></section></main></body></html>'
} >"$out/help/index.html"
echo "Built the site into $out/ (python3 -m http.server -d $out to try it)"
