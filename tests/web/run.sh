#!/usr/bin/env bash
# The web page's tests: tests/web/run.sh <work-dir> [bench]
# Builds the site and the native reference into <work-dir>, then runs
# test_web.mjs in headless Chromium (or, with "bench", web/bench.mjs, which
# times the objects there and natively). Exits 77 (a skip, with the reason) when
# Emscripten, Chromium, node or playwright-core cannot be had.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
skip() { echo "SKIPPED: $*"; exit 77; }
command -v emcmake >/dev/null || skip "no Emscripten (apt-get install emscripten)"
command -v chromium >/dev/null || skip "no Chromium (apt-get install chromium)"
command -v node >/dev/null || skip "no node"
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
playwright=$cache/web-playwright
if [ ! -f "$playwright/node_modules/playwright-core/package.json" ]; then
  command -v npm >/dev/null || skip "no npm to install playwright-core with"
  mkdir -p "$playwright"
  (cd "$playwright" && { [ -f package.json ] || npm init -y >/dev/null; } &&
   npm install --no-audit --no-fund playwright-core >/dev/null) || skip "playwright-core could not be installed"
fi

mkdir -p "$work"
cmake -S "$root/web" -B "$work/native" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="${ZELTA_WEB_CXX_FLAGS:-}" >/dev/null
cmake --build "$work/native" -j6 >/dev/null
"$root/web/build_site.sh" "$work/site" "$work/wasm" >/dev/null
ZELTA_WEB_SITE=$work/site ZELTA_WEB_REFERENCE=$work/native/zelta_web_reference \
  ZELTA_WEB_WORK=$work ZELTA_PLAYWRIGHT=$playwright/node_modules/playwright-core \
  node "$([ "${2:-}" = bench ] && echo "$root/web/bench.mjs" || echo "$root/tests/web/test_web.mjs")"
