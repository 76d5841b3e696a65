#!/bin/sh
# Runs a Windows program under wine, quietly, in the wine prefix of zelta's
# cache folder (the one the Windows Pd of the end-to-end tests runs in).
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
export WINEPREFIX="$cache/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d;mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
# --keep-server first: start wine's server to stay a minute after its last
# program, so that programs started many at once afterwards share it. A
# server already running (one an earlier program started, which stays only
# a few seconds) would keep its own short wait and end in the middle of
# that crowd, so wait for it to end first. Only for a first program whose
# output goes to no pipe: the processes wine starts with the server would
# hold it open.
if [ "$1" = --keep-server ]; then
  shift
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  "$server" -w </dev/null >/dev/null 2>&1 || true
  "$server" -p60 </dev/null >/dev/null 2>&1 || true
fi
# A program that wine failed to start exits with an error and has printed
# nothing (every test program prints before it does anything else): that
# is wine's fault, not the program's, so start it again, at most twice.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2 3; do
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  [ $status -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ $try -eq 3 ] && break
  echo "wine started nothing (exit $status); starting $1 again" >&2
  sleep 1
done
cat "$out"
cat "$err" >&2
exit $status
