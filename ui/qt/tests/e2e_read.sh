#!/usr/bin/env bash
# End to end under X: a simulated 24C256 holds known content; the real
# program starts on the simulated programmer, closes its
# About box, reads the chip through Command > Read All, and the screen is
# saved with the hex view and the status line. Run it inside xvfb-run.
#   e2e_read.sh KORVANE SCREENSHOT_TOOL OUT_FOLDER
set -euo pipefail
korvane=$1
camera=$2
out=$3
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-e2e.XXXXXX")
pid=
cleanup() {
  local rc=$?
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  # A failed check shows what the program said.
  if [ "$rc" != 0 ]; then tail -n 20 "$out"/korvane*.log "$out"/pause*.log >&2 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/korvane.ini" <<EOF
InterfaceType=SerixAPI
PortNumber=1
COM1Device=sim
SimChip=24C256
SimChipFile=$work/chip.txt
DeviceType=24256
BogoMipsX1000=400000
PowerUpDelay=20
I2CBusSpeed=TURBO
SoundEnabled=NO
VerifyAfterWrite=YES
EOF
export KORVANE_SETTINGS="$work/korvane.ini"
# The windows must reach the X server, whatever platform the other Qt tests use.
export QT_QPA_PLATFORM=xcb

# Known content in the chip, put straight into the simulator's chip file
# (writing it through a script costs 2048 page cycles): 0x5A throughout,
# 0x41 at 0x10-0x1F.
{
  echo "KorvaneSimChip 1"
  echo "part 24C256"
  echo "memory data 32768"
  row=$(printf '5A%.0s' {1..32})
  echo "${row:0:32}$(printf '41%.0s' {1..16})"
  for ((i = 1; i < 1024; i++)); do echo "$row"; done
  echo "end"
} > "$work/chip.txt"

. "$(dirname "$0")/e2e_windows.sh"
key() {  # window, keys...: typed as a person would, into the focused window
  local w=$1
  shift
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w"
  sleep 0.2
  xdotool key --delay 80 "$@"
}

(cd "$work" && exec "$korvane") > "$out/korvane.log" 2>&1 &
pid=$!

main=$(wait_window "No Name" 20)
sleep 0.5
# The menu, as a person would: Alt+C opens Command, R is "Read All".
key "$main" alt+c
sleep 0.3
key "$main" r
# The progress dialog comes and goes; a successful read says so in the log pane.
wait_window "^Status$" 20 > /dev/null
wait_gone "^Status$" 60
sleep 0.5
if xdotool search --onlyvisible --name "^Notice$" > /dev/null 2>&1; then
  echo "a successful read opened a notice" >&2
  exit 1
fi
"$camera" "$out/read-24c256.png"

# Leave through the menu: Exit, then nothing is left to ask.
key "$main" alt+f
sleep 0.3
key "$main" x
wait_exit "$pid" "the program" || exit 1
pid=

# A long read stays responsive: at the slowest bus speed the progress bar
# moves, and Abort (the Status dialog's default button) stops the read.
sed -i 's/^I2CBusSpeed=.*/I2CBusSpeed=VERYSLOW/' "$work/korvane.ini"
(cd "$work" && exec "$korvane") > "$out/korvane-abort.log" 2>&1 &
pid=$!
main=$(wait_window "No Name" 20)
sleep 0.5
key "$main" alt+c
sleep 0.3
key "$main" r
status=$(wait_window "^Status$" 20)
# Progress moves in steps of five per cent: give it a few.
sleep 5
"$camera" "$out/read-progress.png"
key "$status" Return
notice=$(wait_window "^Notice$" 20)
"$camera" "$out/read-aborted.png"
key "$notice" Return
sleep 0.3
key "$main" alt+f
sleep 0.3
key "$main" x
wait_exit "$pid" "the program after the aborted read" || exit 1
pid=
# With a display a script asks in the window's own dialog: its PAUSE waits
# for the answer (Yes is the default button) and the job goes on.
printf 'PAUSE "Insert the next chip"\nFILLBUFFER 0 0 15\nSAVE-ALL paused.bin bin\n' > "$work/pause.e2s"
(cd "$work" && exec "$korvane" -s pause.e2s </dev/null) > "$out/pause.log" 2>&1 &
pid=$!
question=$(wait_window "^Insert the next chip$" 20)
"$camera" "$out/script-pause.png"
key "$question" Return
wait_exit "$pid" "the script after its question was answered" || exit 1
pid=
[ -f "$work/paused.bin" ] || { echo "the answered script saved nothing" >&2; exit 1; }
# --headless keeps it on the terminal, display or not: with no terminal to
# ask on, the answer is No, a user abort.
rm -f "$work/paused.bin"
rc=0
(cd "$work" && "$korvane" --headless -s pause.e2s </dev/null) > "$out/pause-headless.log" 2>&1 || rc=$?
[ "$rc" = 230 ] || { echo "--headless PAUSE exited with $rc" >&2; exit 1; }
grep -qx "Insert the next chip" "$out/pause-headless.log" || { echo "--headless asked nothing" >&2; exit 1; }
[ ! -f "$work/paused.bin" ] || { echo "the aborted script went on" >&2; exit 1; }
# So does a display that is not there (a closed session, a job from cron).
rc=0
(cd "$work" && DISPLAY=:9876 "$korvane" -s pause.e2s </dev/null) > "$out/pause-stale.log" 2>&1 || rc=$?
[ "$rc" = 230 ] || { echo "PAUSE on a stale display exited with $rc" >&2; exit 1; }

echo "screenshots in $out: read-notice.png read-24c256.png read-progress.png read-aborted.png script-pause.png"
