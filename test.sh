#!/usr/bin/env bash
# Build every part of Korvane with AddressSanitizer and UndefinedBehaviorSanitizer,
# run the whole test suite, then run each fuzz target for a few seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/packages.sh"
korvane_install_missing "${KORVANE_TEST_PACKAGES[@]}"

jobs=$(nproc)
build="$here/build/test"
# A build folder configured earlier with another compiler starts afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# One clang build serves the tests and the fuzz targets. Line tables are all
# a sanitizer report needs; full debug information only costs compile and
# link time. The benchmarks are built by run.sh's release.
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON \
  -DKORVANE_FUZZ=ON -DKORVANE_FAST_LINES=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DKORVANE_BENCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Two tests a core and one more: the window checks, the datasheet-time runs
# and the whole-image jobs of the real program spend much of their time waiting.
(cd "$build" && ctest --output-on-failure -j "$((2 * jobs + 1))" --timeout 300)

KORVANE_FUZZ_BUILD="$build" "$here/scripts/fuzz.sh" "${KORVANE_FUZZ_SECONDS:-5}"
echo "All tests passed."
