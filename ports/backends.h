// The port backends this build has, for --version and the set-up checks.
#pragma once

#include <string_view>
#include <vector>

// "termios", "ppdev", "rawio" (x86 only), "libftdi", "gpio-cdev", "libusb"
// (the CH341A), "i2c-dev", "spidev".
std::vector<std::string_view> CompiledPortBackends();
