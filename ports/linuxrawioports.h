// The raw I/O seam: ioperm and inb/outb (x86 only; elsewhere the claim fails
// with ENOSYS). Needs root or CAP_SYS_RAWIO.
#pragma once

#include "ports/rawioports.h"

class LinuxRawIOPorts : public RawIOPorts {
 public:
  ~LinuxRawIOPorts() override;
  int Claim(unsigned base, unsigned length) override;
  void Release(unsigned base, unsigned length) override;
  uint8_t In(unsigned address) override;
  void Out(unsigned address, uint8_t value) override;

 private:
  bool Claimed(unsigned address) const;
  unsigned claimedBase = 0, claimedLength = 0;
};
