#!/bin/sh
# Runs a Windows program under wine, quietly, in the wine prefix of zelta's
# cache folder (the one the Windows Pd of the end-to-end tests runs in).
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
export WINEPREFIX="$cache/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
exec "$wine" "$@"
