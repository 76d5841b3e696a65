#!/bin/sh
# Runs a Windows program under wine, quietly, in the wine prefix of zelta's
# cache folder (the one the Windows Pd of the end-to-end tests runs in).
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
export WINEPREFIX="$cache/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
# Keep wine's server running for a minute after its last program, so that
# programs run one after another (or many at once) share one server rather
# than each starting its own.
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$server" -p60 >/dev/null 2>&1 || true
exec "$wine" "$@"
