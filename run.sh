#!/usr/bin/env bash
# Install what is missing, build Korvane and start it on the simulated programmer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/packages.sh"
korvane_install_missing "${KORVANE_RUN_PACKAGES[@]}"

build="$here/build/release"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
exec "$here/scripts/demo.sh" "$build/korvane" "$@"
