#!/bin/sh
# Runs the production script on the simulated programmer in a work folder
# (a new one under /tmp unless named). Run it again on the same folder and
# the next serial number is used; the simulated chip keeps its content in
# chip.txt there.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 KORVANE_BINARY [WORK_FOLDER]" >&2
  exit 2
fi
korvane=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/korvane-example.XXXXXX")}
mkdir -p "$work"
cp "$here/production.e2s" "$here/firmware.hex" "$work/"
[ -f "$work/korvane.ini" ] || cp "$here/sim-24c256.ini" "$work/korvane.ini"
cd "$work"
status=0
KORVANE_SETTINGS="$work/korvane.ini" "$korvane" -s production.e2s || status=$?
echo "korvane exit status: $status"
echo "read-back image: $work/readback.e2p"
exit "$status"
