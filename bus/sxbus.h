// The engine in the Sx slot of the table. No driver uses it: it moves no
// bits, reads zeros and only spends the time a write would take.
#pragma once

#include <cstdint>

#include "bus/busio.h"

class SxBus : public BusIO {
 public:
  static constexpr int kPairWriteMs = 10;

  SxBus();

  int ResetBus() override;
  // count / 2 pairs of zero bytes; answers count.
  int ReadBlock(int address, uint8_t* buffer, int count) override;
  // Waits per pair of bytes; answers the number of pairs.
  int WriteBlock(int address, const uint8_t* buffer, int count) override;
};
