#include "ports/linuxrawioports.h"

#include <cerrno>
#include <cstdio>

#include "base/systemreason.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KORVANE_HAVE_PORT_IO 1
#endif

LinuxRawIOPorts::~LinuxRawIOPorts() {
  if (claimedLength) Release(claimedBase, claimedLength);
}

int LinuxRawIOPorts::Claim(unsigned base, unsigned length) {
  if (length == 0) return -EINVAL;
  char range[48];
  snprintf(range, sizeof range, "I/O ports 0x%X-0x%X", base, base + length - 1);
#ifdef KORVANE_HAVE_PORT_IO
  if (ioperm(base, length, 1) != 0) {
    int e = errno;
    SetSystemReason(range, e);
    return -e;
  }
  claimedBase = base;
  claimedLength = length;
  return 0;
#else
  SetSystemReason(range, ENOSYS);
  return -ENOSYS;
#endif
}

void LinuxRawIOPorts::Release(unsigned base, unsigned length) {
#ifdef KORVANE_HAVE_PORT_IO
  ioperm(base, length, 0);
#endif
  if (base == claimedBase) claimedBase = claimedLength = 0;
}

// An access outside the claimed range would fault the process.
bool LinuxRawIOPorts::Claimed(unsigned address) const {
  return claimedLength && address >= claimedBase && address < claimedBase + claimedLength;
}

uint8_t LinuxRawIOPorts::In(unsigned address) {
  if (!Claimed(address)) return 0xFF;
#ifdef KORVANE_HAVE_PORT_IO
  return inb(static_cast<unsigned short>(address));
#else
  return 0xFF;
#endif
}

void LinuxRawIOPorts::Out(unsigned address, uint8_t value) {
  if (!Claimed(address)) return;
#ifdef KORVANE_HAVE_PORT_IO
  outb(value, static_cast<unsigned short>(address));
#endif
}
