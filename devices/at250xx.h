// The SPI serial EEPROMs of the 25xxx family. The chips cannot be
// identified, so the whole memory moves in one block transfer from address
// 0 and verification compares it; addressing, pages and busy polling are the
// engine's (At250Bus for the small chips, At250BigBus for the large).
#pragma once

#include "devices/device.h"

// "25010", "25020", "25040" (family 0x06).
class At250xx : public Device {
 public:
  At250xx(MemoryImage* doc, BusIO* bus);
  ~At250xx() override;

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  // 1 equal, 0 different, or an error.
  int Verify(int type) override;
  int BankRollOverDetect(int force) override;

 protected:
  // A block transfer's count as the driver's answer: the size when it is
  // whole, -26 for a short count, the engine's error otherwise.
  static int WholeOrAborted(int count, int size);
};
