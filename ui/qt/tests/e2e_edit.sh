#!/usr/bin/env bash
# End to end under X with a window manager: the real program reads a
# simulated 24C02, bytes are typed into the hex view, the last edit undone,
# a byte found and typed over, and the image saved as Intel HEX through the
# file dialog's filter; srec_cat reads the file back. Screens are saved at
# 1x and 2x scale and on a dark desktop theme. Run it inside xvfb-run.
#   e2e_edit.sh KORVANE SCREENSHOT_TOOL OUT_FOLDER
set -euo pipefail
korvane=$1
camera=$2
out=$3
mkdir -p "$out"
command -v openbox >/dev/null || { echo "openbox is not installed" >&2; exit 77; }
command -v srec_cat >/dev/null || { echo "srec_cat is not installed" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-e2e-edit.XXXXXX")
pid=
wm=
cleanup() {
  local rc=$?
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  # A failed check shows what the program said (77: skipped, nothing ran).
  if [ "$rc" != 0 ] && [ "$rc" != 77 ]; then tail -n 20 "$out"/edit-*.log >&2 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

openbox --sm-disable > "$out/openbox.log" 2>&1 &
wm=$!

cat > "$work/korvane.ini" <<INI
InterfaceType=SerixAPI
PortNumber=1
COM1Device=sim
SimChip=24C02
SimChipFile=$work/chip.txt
DeviceType=2402
BogoMipsX1000=400000
PowerUpDelay=20
I2CBusSpeed=TURBO
SoundEnabled=NO
DefaultFileType=e2p
INI
export KORVANE_SETTINGS="$work/korvane.ini"
export QT_QPA_PLATFORM=xcb

# Known content in the chip: every byte of line n is n (0x00 ... 0xF0).
{
  echo "SELECTDEVICE 2402"
  for ((i = 0; i < 256; i += 16)); do
    printf 'FILLBUFFER 0x%02X 0x%02X 0x%02X\n' "$i" "$i" "$((i + 15))"
  done
  echo "WRITE-ALL"
} > "$work/fill.e2s"
if ! (cd "$work" && "$korvane" -s fill.e2s) > "$out/edit-fill.log" 2>&1; then
  cat "$out/edit-fill.log" >&2
  echo "could not write the simulated chip" >&2
  exit 1
fi

. "$(dirname "$0")/e2e_windows.sh"
key() {  # window, keys...
  local w=$1
  shift
  xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  sleep 0.2
  xdotool key --delay 60 "$@"
}
typed() {  # window, text
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool type --delay 60 "$2"
}
quit() {
  key "$main" alt+f
  sleep 0.3
  key "$main" x
  # A changed image asks before the exit: No.
  if q=$(wait_window "^Save Changes$" 3 2>/dev/null); then key "$q" n; fi
  wait_exit "$pid" "the program" || exit 1
  pid=
}
start() {  # log name, NAME=value... for the program's environment
  local log=$1
  shift
  (cd "$work" && exec env "$@" "$korvane") > "$out/$log" 2>&1 &
  pid=$!
  main=$(wait_window "No Name" 20)
  sleep 0.5
  # Command > Read All; the result goes to the log, so wait for the
  # progress dialog to come and go.
  key "$main" alt+c
  sleep 0.3
  key "$main" r
  wait_window "^Status$" 20 > /dev/null || true
  wait_gone "^Status$" 30
  sleep 0.3
}

# --- editing at 1x -------------------------------------------------------------
start edit-korvane.log
# Edit > Edit Buffer enabled.
key "$main" alt+e
sleep 0.3
key "$main" f
sleep 0.3
# c0 ff ee over bytes 0..2; then 99 on byte 4, undone with Ctrl+Z.
key "$main" ctrl+Home
typed "$main" "c0ffee"
key "$main" Right
typed "$main" "99"
key "$main" ctrl+z
# Find the bytes 40 40 (line 4) and type 55 over the first.
key "$main" ctrl+f
find=$(wait_window "^Find$" 10)
typed "$find" "40 40"
key "$find" Return
sleep 0.5
"$camera" "$out/edit-found.png"
typed "$main" "55"
sleep 0.3
"$camera" "$out/edit-1x.png"

# File > Save Device File As..., the Intel HEX filter, a name without extension.
key "$main" alt+f
sleep 0.3
key "$main" a
save=$(wait_window "Save" 10)
sleep 0.5
typed "$save" "$work/edited"
# "Files of type", the box at the dialog's bottom: a click opens its list,
# and the second filter is Intel HEX.
eval "$(xdotool getwindowgeometry --shell "$save")"
xdotool mousemove --window "$save" $((WIDTH / 2)) $((HEIGHT - 29)) click 1
sleep 0.5
xdotool key Down Return
sleep 0.3
"$camera" "$out/edit-save-dialog.png"
# The Save button, above the box.
xdotool mousemove --window "$save" $((WIDTH - 51)) $((HEIGHT - 59)) click 1
sleep 1
[ -f "$work/edited.hex" ] || { ls -l "$work" >&2; echo "no edited.hex was saved" >&2; exit 1; }
quit

# What the file holds, read by a program of its own.
srec_cat "$work/edited.hex" -intel -crop 0 8 -o "$out/edited-head.txt" -hex-dump
cat "$out/edited-head.txt"
head=$(srec_cat "$work/edited.hex" -intel -crop 0 0x50 -o - -binary | od -An -tx1 -v | tr -s ' \n' ' ')
expect_start=" c0 ff ee 00 00 00 00 00"
case "$head" in
  "$expect_start"*) ;;
  *) echo "file starts with$head, not$expect_start" >&2; exit 1 ;;
esac
found=$(srec_cat "$work/edited.hex" -intel -crop 0x40 0x42 -offset -0x40 -o - -binary | od -An -tx1 | tr -d ' \n')
[ "$found" = "5540" ] || { echo "bytes 0x40, 0x41 are $found, not 55 40" >&2; exit 1; }

# --- 2x scale and a dark desktop theme: screens only ------------------------------
start edit-korvane-2x.log QT_SCALE_FACTOR=2
xdotool windowsize "$main" 1270 1000 2>/dev/null || true
key "$main" ctrl+End
sleep 0.5
"$camera" "$out/edit-2x.png"
quit

if [ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so ]; then
  start edit-korvane-dark.log QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
  key "$main" shift+Down shift+Down
  sleep 0.5
  "$camera" "$out/edit-dark.png"
  quit
fi
echo "screenshots in $out: edit-found.png edit-1x.png edit-save-dialog.png edit-2x.png edit-dark.png"
