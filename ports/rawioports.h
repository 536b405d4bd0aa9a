// OS port seam, raw I/O kind: byte access to I/O addresses (ioperm, inb, outb).
#pragma once

#include <cstdint>

class RawIOPorts {
 public:
  virtual ~RawIOPorts() = default;

  // ioperm(base, length, 1): 0 or -errno (EPERM without the right).
  virtual int Claim(unsigned base, unsigned length) = 0;
  virtual void Release(unsigned base, unsigned length) = 0;
  virtual uint8_t In(unsigned address) = 0;
  virtual void Out(unsigned address, uint8_t value) = 0;
};
