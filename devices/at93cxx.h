// The 93Cx6 Microwire EEPROMs: At93cxx in 16-bit organisation (family 0x04),
// At93cxx8 in 8-bit organisation (family 0x0D). The chips cannot be
// identified; the catalogue gives the size and the address width, and the
// whole memory moves in one block transfer.
#pragma once

#include "devices/device.h"

class At93cBus;

class At93cxxBase : public Device {
 public:
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  // Erase all with this type's organisation and address width: the engine
  // would otherwise send ERAL with whatever width the last transfer left.
  int Erase(int probe, int type) override;

 protected:
  At93cxxBase(MemoryImage* doc, BusIO* bus, int blockSize, int organization);

 private:
  // The engine set to this driver's organisation, or null.
  At93cBus* Engine();
  // Bits of the address field for the selected type's address space.
  int AddressBits();

  int organization;
};

class At93cxx : public At93cxxBase {
 public:
  At93cxx(MemoryImage* doc, BusIO* bus) : At93cxxBase(doc, bus, 2, 16) {}
};

class At93cxx8 : public At93cxxBase {
 public:
  At93cxx8(MemoryImage* doc, BusIO* bus) : At93cxxBase(doc, bus, 1, 8) {}
};
