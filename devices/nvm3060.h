// The IM-bus EEPROMs (family 0x0C): MDA2062, 128 bytes at IM-bus address
// 128 in 8-bit frames, and NVM3060, 512 bytes from address 0 in 16-bit
// frames. The engine is set up for the chip size before every transfer.
#pragma once

#include "devices/device.h"

class IMBus;

class Nvm3060 : public Device {
 public:
  // Transfers of up to this many bytes are for the MDA2062.
  static constexpr int kSmallChipBytes = 256;

  Nvm3060(MemoryImage* doc, BusIO* bus);

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;

 private:
  // Width, status location and identifiers for n bytes; answers the start address.
  static int Configure(IMBus& im, int n);
  // The chip's write delay setting, written back so that the key exists.
  int WriteDelaySetting(int n) const;
  IMBus* Engine() const;
};
