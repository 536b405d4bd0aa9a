#include "ports/backends.h"

#include <ftdi.h>

std::vector<std::string_view> CompiledPortBackends() {
  std::vector<std::string_view> names = {"termios", "ppdev"};
#if defined(__x86_64__) || defined(__i386__)
  names.push_back("rawio");
#endif
  // ftdi.h is only found when libftdi1 is linked: a build without it does not compile.
  names.push_back("libftdi");
  names.push_back("gpio-cdev");
  return names;
}
