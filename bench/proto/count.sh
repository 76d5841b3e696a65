#!/usr/bin/env bash
# Instructions per sample of each prototype and of the processor it copies:
#   bench/proto/count.sh [build-dir] [Name...]
set -euo pipefail
build=${1:-build-bench}
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(sed -n 's/.*X(\([A-Za-z]*\), proto::.*/\1/p' "$(dirname "$0")/Prototypes.h" | tr -d ' '))
for name in "${names[@]}"; do
  for variant in original proto; do
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*::compute(int, float**, float**)' \
      "$build/bench-micro/proto_count" "$name" "$variant" >/dev/null 2>&1
    total=$(sed -n 's/^summary: //p; s/^totals: //p' "$out" | head -1)
    # 1500 blocks of 64 samples each
    echo "$name $variant $(( total / (1500 * 64) )) instructions per sample"
    rm -f "$out"
  done
done
