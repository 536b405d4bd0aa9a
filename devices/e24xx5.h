// The 24325 and 24645 (family 0x08): 8-bit word address, up to 128 banks
// anywhere in the device address space, and a write-protect register that
// is set to unprotected before every write.
#pragma once

#include "devices/e24xx.h"

class E24xx5 : public E24xx {
 public:
  E24xx5(MemoryImage* doc, BusIO* bus);

  int Write(int probe, int type) override;
};
