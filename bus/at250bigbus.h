// The large SPI EEPROMs of the 25xxx family (1 to 32 kilobytes): two address
// bytes, one sequential read, page writes of BigSPIPageWrite bytes.
#pragma once

#include "bus/at250bus.h"

class At250BigBus : public At250Bus {
 public:
  At250BigBus() = default;
  ~At250BigBus() override = default;

  // One sequential READ from the start address: the count read, a short
  // count on abort, or the board's negative code.
  int ReadBlock(int address, uint8_t* buffer, int length) override;
  // Clears the block protection, then WRITE instructions of BigSPIPageWrite
  // bytes each: the count written (whole pages), a short count on abort, -10
  // when the chip stays busy, -2 for a page setting that is not a power of
  // two or does not divide the length (nothing is sent), or the board's code.
  int WriteBlock(int address, const uint8_t* buffer, int length) override;

  // The page setting of the last WriteBlock.
  int GetPageWrite() const { return pageWrite; }

 private:
  int pageWrite = 16;
};
