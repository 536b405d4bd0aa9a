#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-5}
ls "$here"/fuzz/*.cpp >/dev/null 2>&1 || { echo "No fuzz targets."; exit 0; }
build="$here/build/fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKORVANE_SANITIZE=ON -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF -DKORVANE_QT=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
for src in "$here"/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  corpus="$here/fuzz/corpus/$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  echo "Fuzzing $name for ${seconds}s"
  "$build/$name" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1 \
    || { tail -n 40 "$work.log"; exit 1; }
  rm -rf "$work" "$work.log"
done
