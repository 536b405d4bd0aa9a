#include "ports/backends.h"

#include <ftdi.h>
#include <libusb.h>

std::vector<std::string_view> CompiledPortBackends() {
  std::vector<std::string_view> names = {"termios", "ppdev"};
#if defined(__x86_64__) || defined(__i386__)
  names.push_back("rawio");
#endif
  // ftdi.h is only found when libftdi1 is linked: a build without it does not compile.
  names.push_back("libftdi");
  names.push_back("gpio-cdev");
  // libusb.h likewise: the CH341A's library.
  names.push_back("libusb");
  names.push_back("i2c-dev");
  names.push_back("spidev");
  return names;
}
