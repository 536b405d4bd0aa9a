// The AT89S8252 and AT89S53 (family 0x0A): flash then data EEPROM in the
// image, lock bits written but never read back. The chip cannot be
// identified, so the selected type is trusted.
#pragma once

#include <cstdint>

#include "devices/device.h"

class At89sxx : public Device {
 public:
  At89sxx(MemoryImage* doc, BusIO* bus);
  ~At89sxx() override;

  // The size of the selected type; the chip is not accessed.
  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  // 1 equal, 0 different; -2 no size, -1 split above size, -31 no memory.
  int Verify(int type) override;
  // The engine's chip erase; the size on success, so that success never reads as "nothing done".
  int Erase(int probe, int type) override;
  // The lock bits cannot be read: bits stay as handed in.
  int SecurityRead(uint32_t& bits) override;
  // LB1 bit 7, LB2 bit 6, LB3 bit 5; 1 = programmed.
  int SecurityWrite(uint32_t bits) override;
  int FusesRead(uint32_t& bits) override;
  int FusesWrite(uint32_t bits) override;
};
