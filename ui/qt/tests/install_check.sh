#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, its user guide, icon,
# desktop entry and man page land where a Linux desktop looks for them, and
# the installed program runs a script without a display.
#   install_check.sh CMAKE BUILD_FOLDER
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/korvane-install.XXXXXX")
trap 'chmod -R u+w "$prefix"; rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix/usr" >/dev/null

fail() { echo "$*" >&2; exit 1; }
for f in bin/korvane libexec/korvane/korvane-window share/doc/korvane/html/index.html share/man/man1/korvane.1 \
         share/applications/korvane.desktop share/icons/hicolor/scalable/apps/korvane.svg; do
  [ -f "$prefix/usr/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/usr/bin/korvane" ] || fail "the program is not executable"
[ -x "$prefix/usr/libexec/korvane/korvane-window" ] || fail "the window's program is not executable"
desktop="$prefix/usr/share/applications/korvane.desktop"
grep -qx 'Type=Application' "$desktop" || fail "desktop entry without Type=Application"
grep -q '^Exec=korvane' "$desktop" || fail "desktop entry does not start korvane"
grep -qx 'Icon=korvane' "$desktop" || fail "desktop entry does not name the installed icon"
grep -q '^\.TH KORVANE 1' "$prefix/usr/share/man/man1/korvane.1" || fail "man page without its title line"

# The installed program runs a script; its settings go beside it (a folder
# it may write) or, when it may not, to the user's configuration folder.
work="$prefix/work"
mkdir -p "$work"
printf 'SELECTDEVICE 2402\nFILLBUFFER 0x5A 0 255\nSAVE-ALL out.hex intel-hex\n' > "$work/job.e2s"
[ "$(id -u)" = 0 ] || chmod a-w "$prefix/usr/bin"
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u KORVANE_SETTINGS \
  HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$prefix/usr/bin/korvane" -s job.e2s </dev/null \
  >"$work/out.txt" 2>&1) || { cat "$work/out.txt" >&2; fail "the installed program failed the script"; }
head -1 "$work/out.hex" | grep -qx ':100000005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A50' || fail "the script wrote no image"
if [ "$(id -u)" = 0 ]; then
  [ -f "$prefix/usr/bin/korvane.ini" ] || fail "no settings beside the program"
else
  [ -f "$work/config/korvane/korvane.ini" ] || fail "no settings in the configuration folder"
fi
# With a display the installed program hands over to the window's program.
(cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen HOME="$work/home" \
  XDG_CONFIG_HOME="$work/config" "$prefix/usr/bin/korvane" </dev/null >/dev/null 2>&1) &
window=$!
for _ in $(seq 50); do
  [ "$(readlink "/proc/$window/exe" 2>/dev/null)" = "$prefix/usr/libexec/korvane/korvane-window" ] && break
  sleep 0.1
done
running=$(readlink "/proc/$window/exe" 2>/dev/null || true)
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
[ "$running" = "$prefix/usr/libexec/korvane/korvane-window" ] || fail "the window's program did not start: $running"
echo "installed layout and program work"
