#!/usr/bin/env bash
# Fetches Debian 11's (bullseye's) own Pd, puredata-core 0.51.4, with the
# run-time libraries it needs (glibc 2.31 among them), and unpacks it into a
# cache folder outside the repository: the oldest system zelta's Linux
# binaries are tested on.
#   tests/platforms/fetch_debian11_pd.sh <arch>...   arch: amd64 arm64 armhf
# Prints the folder of each architecture on stdout, one per line; one already
# fetched is not fetched again. The folder's Pd runs through its own loader
# on amd64 and through qemu-user on ARM:
#   <folder>/lib/x86_64-linux-gnu/ld-2.31.so --library-path \
#     <folder>/lib/x86_64-linux-gnu:<folder>/usr/lib/x86_64-linux-gnu \
#     <folder>/usr/lib/puredata/bin/pd -nogui ...
#   qemu-aarch64-static -L <folder> <folder>/usr/lib/puredata/bin/pd -nogui ...
# apt resolves and downloads the packages with a bullseye source and state
# and cache folders of its own, so the machine's apt configuration, package
# lists and installed packages are untouched; nothing is installed.
# Exits 3, saying so on stderr, when it cannot fetch (no apt, no network).
#
#   ZELTA_CACHE           the cache folder (default ~/.cache/zelta)
#   ZELTA_DEBIAN11_MIRROR the Debian mirror (default http://deb.debian.org/debian)
set -euo pipefail
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
mirror=${ZELTA_DEBIAN11_MIRROR:-http://deb.debian.org/debian}
# Debian 12's debian-archive-keyring holds bullseye's keys.
keys=(/usr/share/keyrings/debian-archive-bullseye-stable.gpg
      /usr/share/keyrings/debian-archive-bullseye-automatic.gpg)

cannot() {
  echo "fetch_debian11_pd: $*" >&2
  exit 3
}

wanted=()
for arch in "$@"; do
  case "$arch" in amd64|arm64|armhf) ;; *) echo "fetch_debian11_pd: unknown architecture $arch" >&2; exit 2 ;; esac
  [ -f "$cache/pd-debian11-$arch/.fetched" ] || wanted+=("$arch")
done

for arch in "${wanted[@]}"; do
  command -v apt-get >/dev/null && command -v dpkg-deb >/dev/null ||
    cannot "no apt-get or dpkg-deb; cannot fetch Pd for $arch"
  for key in "${keys[@]}"; do
    [ -f "$key" ] || cannot "no $key (package debian-archive-keyring); cannot fetch Pd for $arch"
  done
  apt="$cache/apt-debian11-$arch"
  folder="$cache/pd-debian11-$arch"
  rm -rf "$apt" "$folder"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/preferences.d" "$folder"
  : >"$apt/status"  # nothing installed: apt downloads every dependency
  signed_by=$(IFS=,; echo "${keys[*]}")
  echo "deb [arch=$arch signed-by=$signed_by] $mirror bullseye main" >"$apt/sources.list"
  options=(-q -o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts=-
           -o Dir::Etc::preferences="$apt/preferences" -o Dir::Etc::preferencesparts="$apt/preferences.d"
           -o Dir::State::Lists="$apt/lists" -o Dir::State::status="$apt/status"
           -o Dir::Cache="$apt/cache" -o APT::Architecture="$arch" -o APT::Architectures::="$arch"
           -o APT::Sandbox::User="$(id -un)")
  # apt's own output goes to a log, shown when it fails.
  apt-get "${options[@]}" update >"$apt/log" 2>&1 ||
    { tail -n 5 "$apt/log" >&2; cannot "apt-get update of bullseye failed; cannot fetch Pd for $arch"; }
  apt-get "${options[@]}" -y --no-install-recommends install --download-only puredata-core \
    >"$apt/log" 2>&1 ||
    { tail -n 5 "$apt/log" >&2; cannot "apt-get could not download bullseye's puredata-core for $arch"; }
  for deb in "$apt"/cache/archives/*.deb; do dpkg-deb -x "$deb" "$folder"; done
  [ -x "$folder/usr/lib/puredata/bin/pd" ] || cannot "no pd in bullseye's puredata-core for $arch"
  rm -rf "$apt"
  touch "$folder/.fetched"
done
for arch in "$@"; do echo "$cache/pd-debian11-$arch"; done
