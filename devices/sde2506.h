// The SDE2506 (family 0x07): 128 bytes from chip address 0, moved in one
// block. The chip has no identity to check and no chip erase.
#pragma once

#include "devices/device.h"

class Sde2506 : public Device {
 public:
  Sde2506(MemoryImage* doc, BusIO* bus);

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
};
