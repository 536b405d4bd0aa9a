#!/usr/bin/env bash
# Starts Korvane on the simulated programmer. The first start seeds the
# settings file beside the program with a simulated 24C256 on COM1, so Read
# and Write work at once; later starts keep whatever the user changed.
# Without a display it runs the example production script instead.
set -euo pipefail
korvane=$1
shift
here=$(cd "$(dirname "$0")/.." && pwd)
folder=$(cd "$(dirname "$korvane")" && pwd)
settings=${KORVANE_SETTINGS:-$folder/korvane.ini}
if [ ! -f "$settings" ]; then
  sed "s|^SimChipFile=.*|SimChipFile=$(dirname "$settings")/sim-24c256.chip|" \
    "$here/examples/sim-24c256.ini" >"$settings"
  echo "Settings for the simulated programmer written to $settings"
fi
export KORVANE_SETTINGS=$settings
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$korvane" "$@"
fi
echo "No display: running the example production script on the simulated programmer."
exec "$here/examples/run-example.sh" "$korvane"
