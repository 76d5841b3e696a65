#!/bin/sh
# Runs a Windows program under wine, quietly, in the wine prefix of zelta's
# cache folder (the one the Windows Pd of the end-to-end tests runs in).
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
export WINEPREFIX="$cache/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
# --keep-server first: start wine's server (unless one runs) to stay a
# minute after its last program, so that programs started many at once
# afterwards share it. Only for a first program whose output goes to no
# pipe: the processes wine starts with the server would hold it open.
if [ "$1" = --keep-server ]; then
  shift
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  "$server" -p60 </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
