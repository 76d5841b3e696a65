#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one.
#   tests/fuzz/libfuzzer/build_and_run.sh [seconds per target] [target...]
#   tests/fuzz/libfuzzer/build_and_run.sh 0 Mufflor    # build only
#   FUZZ_VERBOSE=1 build-rel/fuzz/Mufflor_fuzz crash-...  # replay, step by step
# Targets: registry, and one per object (Monorepeat, Roomwash, ...); default
# all, 30 s each. Needs clang and libclang-rt-14-dev (Debian). Binaries and
# corpora go to build-rel/fuzz/; a crash leaves its input there as crash-*.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-30}
shift || true
out=${ZELTA_FUZZ_DIR:-$root/build-rel/fuzz}
mkdir -p "$out"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -ffp-contract=off -fno-exceptions
       -fsanitize=fuzzer,address,undefined -fsanitize=float-cast-overflow
       -fno-sanitize-recover=all -I"$root")
host=("$root/host/PdUI.cpp" "$root/host/memory.cpp")
here="$root/tests/fuzz/libfuzzer"

objects=$(cd "$root/externals" && ls *.cpp | sed 's/\.cpp$//')
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(registry $objects)

build() {  # build <target>
  local target=$1
  if [ "$target" = registry ]; then
    "$cxx" "${flags[@]}" "$here/registry_fuzz.cpp" "${host[@]}" -o "$out/registry_fuzz"
    return
  fi
  # The processor's header and family come from its deliverable unit.
  local header family
  header=$(grep -o 'processors/[a-z]*/[A-Za-z]*\.h' "$root/externals/$target.cpp")
  family=$(dirname "$header")
  "$cxx" "${flags[@]}" -DFUZZ_PROCESSOR="$target" -include "$root/$header" \
    "$here/processor_fuzz.cpp" "$root/$family"/*.cpp "${host[@]}" -o "$out/${target}_fuzz"
}

status=0
for target in "${targets[@]}"; do
  binary="$out/${target}_fuzz"
  if ! build "$target" 2>"$out/$target.build.log"; then
    echo "BUILD FAILED $target (see $out/$target.build.log)"
    status=1
    continue
  fi
  [ "$seconds" = 0 ] && continue
  mkdir -p "$out/corpus/$target"
  if (cd "$out" && "$binary" -max_total_time="$seconds" -print_final_stats=1 \
        -max_len=4096 -timeout=10 "$out/corpus/$target" >"$out/$target.log" 2>&1); then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$target.log" | grep -o '[0-9]*$')
    echo "ok   $target: ${runs:-?} inputs in ${seconds} s"
  else
    echo "FAIL $target (see $out/$target.log)"
    grep -m5 -E 'ERROR|runtime error|fuzz:' "$out/$target.log" || true
    status=1
  fi
done
exit $status
