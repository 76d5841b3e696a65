#!/usr/bin/env bash
# Builds Pd from the shared source tarballs into a cache folder outside the
# repository, for the tests that run zelta in other Pds than Debian's: the
# versions users run, multichannel signals, double precision, libpd, Windows.
#   tests/pd/build_pd.sh [--version V] <variant>...
#     variants: float32 float64 libpd mingw (every version builds float32;
#     the others are built and tested in the current release only)
#     V: 0.51-4 0.52-2 0.54-1 0.55-2 or 0.56-5 (the default)
# Each lands in <cache>/pd-<V>-<variant>/. Prints nothing but the installed
# folder of each variant on stdout, one per line; a variant already built is
# not built again. Exits 3, saying so on stderr, when a variant is still to
# build and its tarball is absent (the tests then skip).
#
#   ZELTA_PD_SOURCES  the folder of tarballs pure-data-<V>.tar.gz (default
#                     ../shared/pd beside the checkout)
#   ZELTA_PD_SOURCE   the 0.56-5 tarball, where it is elsewhere
#   ZELTA_PD_JOBS     make's jobs per build (default: every processor)
#   ZELTA_CACHE       the cache folder (default ~/.cache/zelta)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
sources=${ZELTA_PD_SOURCES:-$top/../shared/pd}
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
jobs=${ZELTA_PD_JOBS:-$(nproc 2>/dev/null || echo 2)}
current=0.56-5
version=$current
if [ "${1:-}" = --version ]; then
  version=${2:?build_pd: --version needs a version}
  shift 2
fi
case "$version" in
  0.51-4|0.52-2|0.54-1|0.55-2|0.56-5) ;;
  *) echo "build_pd: unknown Pd version $version" >&2; exit 2 ;;
esac
source_tarball=$sources/pure-data-$version.tar.gz
if [ "$version" = "$current" ] && [ -n "${ZELTA_PD_SOURCE:-}" ]; then
  source_tarball=$ZELTA_PD_SOURCE
fi

common=(--disable-portaudio --disable-portmidi --disable-jack --without-wish)
build_variant() {  # build_variant <variant>: prints the folder it is in
  local variant=$1 prefix="$cache/pd-$version-$1"
  if [ -f "$prefix/.built" ]; then echo "$prefix"; return; fi
  # Only a variant still to build needs the source.
  if [ ! -f "$source_tarball" ]; then
    echo "build_pd: no Pd source at $source_tarball; skipping Pd $version" >&2
    exit 3
  fi
  local options=()
  case "$variant" in
    float32) options=(--disable-alsa --disable-oss) ;;
    float64) options=(--disable-alsa --disable-oss --with-floatsize=64) ;;
    libpd)   options=(--disable-alsa --disable-oss --enable-libpd --enable-libpd-instance) ;;
    mingw)   options=(--host=x86_64-w64-mingw32) ;;
  esac
  local work="$cache/work-$version-$variant"
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  tar xzf "$source_tarball" -C "$work"
  (
    cd "$work/pure-data-$version"
    ./autogen.sh
    ./configure "${common[@]}" "${options[@]}" --prefix="$prefix"
    make -j"$jobs"
    if [ "$variant" = mingw ]; then
      # Windows Pd runs from its own folder: pd.com (the console program
      # the tests run under wine), pd.dll (which Windows externals link
      # against) and the threads runtime side by side; m_pd.h beside them
      # for building those externals.
      mkdir -p "$prefix/bin" "$prefix/include"
      cp src/pd.com src/pd.dll src/m_pd.h "$prefix/bin/"
      mv "$prefix/bin/m_pd.h" "$prefix/include/"
      for extra in src/pd.exe src/pd.def src/*.a; do
        if [ -f "$extra" ]; then cp "$extra" "$prefix/bin/"; fi
      done
      winpthread=$(x86_64-w64-mingw32-gcc -print-file-name=libwinpthread-1.dll)
      [ -f "$winpthread" ] || winpthread=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32 -name libwinpthread-1.dll 2>/dev/null | head -n 1)
      cp "$winpthread" "$prefix/bin/"
    else
      make install
    fi
  ) >"$cache/build-$version-$variant.log" 2>&1 || {
    echo "build_pd: building Pd $version ($variant) failed; see $cache/build-$version-$variant.log" >&2
    exit 1
  }
  rm -rf "$work"
  touch "$prefix/.built"
  echo "$prefix"
}

mkdir -p "$cache"
for variant in "$@"; do
  case "$variant" in
    float32|float64|libpd|mingw) ;;
    *) echo "build_pd: unknown variant $variant" >&2; exit 2 ;;
  esac
  if [ "$version" != "$current" ] && [ "$variant" != float32 ]; then
    echo "build_pd: Pd $version is built as float32 only" >&2
    exit 2
  fi
  # One build of a folder at a time, when several runs ask for it at once.
  exec {lock}>"$cache/pd-$version-$variant.lock"
  flock "$lock"
  build_variant "$variant"
  exec {lock}>&-
done
