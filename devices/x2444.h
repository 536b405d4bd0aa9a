// The X2444, X2445 and S2430 serial NOVRAMs (family 0x10). Two objects serve
// the family: one on the 16-bit engine (X2444, X2445), one on the engine in
// 8-bit organisation (S2430), whose block size follows its engine.
#pragma once

#include "devices/device.h"

class X2444 : public Device {
 public:
  X2444(e2AppWinInfo* doc, BusIO* bus) : Device(doc, bus, 2) {}

  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  // 2 on a 16-bit engine, 1 on an 8-bit one, 2 without an engine.
  void DefaultBlockSize() override;
};
