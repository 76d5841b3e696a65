#!/usr/bin/env bash
# Builds Pd 0.56-5 from the shared source tarball into a cache folder outside
# the repository, for the tests that run zelta in a newer Pd than Debian's.
#   tests/pd/build_pd.sh <variant>...   variants: float32 float64 libpd mingw
# Prints nothing but the installed folder of each variant on stdout, one per
# line; a variant already built is not built again. Exits 3, saying so on
# stderr, when a variant is still to build and the tarball is absent (the
# tests then skip).
#
#   ZELTA_PD_SOURCE  the tarball (default ../shared/pd/pure-data-0.56-5.tar.gz
#                    beside the checkout)
#   ZELTA_CACHE      the cache folder (default ~/.cache/zelta)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
source_tarball=${ZELTA_PD_SOURCE:-$top/../shared/pd/pure-data-0.56-5.tar.gz}
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
version=0.56-5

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
    *) echo "build_pd: unknown variant $variant" >&2; exit 2 ;;
  esac
  local work="$cache/work-$variant"
  rm -rf "$work" "$prefix"
  mkdir -p "$work"
  tar xzf "$source_tarball" -C "$work"
  (
    cd "$work/pure-data-$version"
    ./autogen.sh
    ./configure "${common[@]}" "${options[@]}" --prefix="$prefix"
    make -j"$(nproc 2>/dev/null || echo 2)"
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
  ) >"$cache/build-$variant.log" 2>&1 || {
    echo "build_pd: building Pd $version ($variant) failed; see $cache/build-$variant.log" >&2
    exit 1
  }
  rm -rf "$work"
  touch "$prefix/.built"
  echo "$prefix"
}

mkdir -p "$cache"
for variant in "$@"; do build_variant "$variant"; done
