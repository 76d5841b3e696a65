#!/usr/bin/env bash
# Fetches Debian's own Pd (puredata-core) for an ARM architecture, with the
# run-time libraries it needs, and unpacks it into a cache folder outside the
# repository, where qemu-user runs it:
#   qemu-aarch64-static -L <folder> <folder>/usr/lib/puredata/bin/pd -nogui ...
#   tests/platforms/fetch_debian_pd.sh <arch>...   arch: arm64 armhf
# Prints the folder of each architecture on stdout, one per line; one already
# fetched is not fetched again. Debian's puredata-core is not multi-arch, so
# it cannot be installed beside the machine's own: the packages are only
# downloaded (apt-get download) and unpacked (dpkg-deb -x). A foreign
# architecture that this script adds for the download is removed again.
# Exits 3, saying so on stderr, when it cannot fetch (not root, no network).
#
#   ZELTA_CACHE  the cache folder (default ~/.cache/zelta)
set -euo pipefail
cache=${ZELTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelta}
packages=(puredata-core libc6 libstdc++6 libgcc-s1 gcc-12-base libasound2 libjack-jackd2-0
          libportaudio2 libdb5.3 libopus0 libsamplerate0)

wanted=()
for arch in "$@"; do
  case "$arch" in arm64|armhf) ;; *) echo "fetch_debian_pd: unknown architecture $arch" >&2; exit 2 ;; esac
  [ -f "$cache/pd-debian-$arch/.fetched" ] || wanted+=("$arch")
done

if [ ${#wanted[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
    echo "fetch_debian_pd: not root on Debian; cannot fetch Pd for ${wanted[*]}" >&2
    exit 3
  fi
  added=()
  for arch in "${wanted[@]}"; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      dpkg --add-architecture "$arch"
      added+=("$arch")
    fi
  done
  cleanup() {
    for arch in "${added[@]}"; do dpkg --remove-architecture "$arch" || true; done
    # Forget the foreign package lists again.
    [ ${#added[@]} -eq 0 ] || apt-get update -qq >/dev/null 2>&1 || true
  }
  trap cleanup EXIT
  if ! apt-get update -qq >/dev/null 2>&1; then
    echo "fetch_debian_pd: apt-get update failed; cannot fetch Pd for ${wanted[*]}" >&2
    exit 3
  fi
  for arch in "${wanted[@]}"; do
    folder="$cache/pd-debian-$arch"
    downloads="$cache/debs-$arch"
    rm -rf "$folder" "$downloads"
    mkdir -p "$folder" "$downloads"
    if ! (cd "$downloads" && apt-get download -qq -o APT::Sandbox::User=root "${packages[@]/%/:$arch}") >&2; then
      echo "fetch_debian_pd: apt-get download failed for $arch" >&2
      exit 3
    fi
    for deb in "$downloads"/*.deb; do dpkg-deb -x "$deb" "$folder"; done
    rm -rf "$downloads"
    touch "$folder/.fetched"
  done
fi
for arch in "$@"; do echo "$cache/pd-debian-$arch"; done
