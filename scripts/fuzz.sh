#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
ls "$here"/fuzz/*.cpp >/dev/null 2>&1 || { echo "No fuzz targets."; exit 0; }
# KORVANE_FUZZ_BUILD names a clang build that already has the targets (test.sh's).
build="${KORVANE_FUZZ_BUILD:-$here/build/fuzz}"
if [ -z "${KORVANE_FUZZ_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKORVANE_SANITIZE=ON -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF -DKORVANE_QT=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
# One fuzzer per core at a time; the first failure's log is shown.
run_one() {
  local src=$1 seconds=$2 here=$3 build=$4
  local name corpus work
  name=$(basename "$src" .cpp)
  corpus="$here/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "Fuzzing $name for ${seconds}s"
  if ! "$build/$name" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1; then
    tail -n 40 "$work.log"
    rm -rf "$work" "$work.log"
    return 1
  fi
  rm -rf "$work" "$work.log"
}
export -f run_one
ls "$here"/fuzz/*.cpp | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$here" "$build"
