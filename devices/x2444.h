// The X2444, X2445 and S2430 serial NOVRAMs (family 0x10). Two objects serve
// the family: one on the 16-bit engine (X2444, X2445), one on the engine in
// 8-bit organisation (S2430), whose block size follows its engine.
#pragma once

#include <memory>

#include "devices/device.h"

class X2444 : public Device {
 public:
  X2444(MemoryImage* doc, BusIO* bus, int defaultBlockSize = 2) : Device(doc, bus, defaultBlockSize) {}
  // The driver table's factory: each of the two objects keeps its slot's block size.
  static std::unique_ptr<Device> Create(MemoryImage* doc, BusIO* bus, int defaultBlockSize) {
    return std::make_unique<X2444>(doc, bus, defaultBlockSize);
  }

  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  // 2 on a 16-bit engine, 1 on an 8-bit one, the constructed default without one.
  void DefaultBlockSize() override;
};
