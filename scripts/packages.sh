# Debian packages each set-up command needs; sourced by run.sh and test.sh.
KORVANE_RUN_PACKAGES=(cmake ninja-build g++ pkg-config libftdi1-dev libusb-1.0-0-dev qt6-base-dev libqt6svg6)
KORVANE_TEST_PACKAGES=(cmake ninja-build g++ pkg-config libftdi1-dev libusb-1.0-0-dev libgtest-dev libgmock-dev
  clang lld libclang-rt-14-dev sigrok-cli srecord qt6-base-dev libqt6svg6
  xvfb xauth xdotool poppler-utils openbox qt6-gtk-platformtheme avrdude)

# Installs the named packages that are not installed yet; does nothing when all are.
korvane_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
