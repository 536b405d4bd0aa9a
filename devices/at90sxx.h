// The AVR microcontrollers (family 0x03): the chip is identified by its
// three signature bytes, the image maps onto flash then data EEPROM, the
// flash is erased before it is programmed, and the lock and fuse bits move
// between chip and document. Encodings and timing belong to the engines.
#pragma once

#include <cstdint>

#include "devices/device.h"

class At90sxx : public Device {
 public:
  static constexpr uint8_t kAtmelSignature = 0x1E;
  static constexpr int kLockBeforeFusesPauseMs = 100;

  At90sxx(MemoryImage* doc, BusIO* bus);
  ~At90sxx() override;

  int Probe(int probe) override;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  int Erase(int probe, int type) override;
  int SecurityRead(uint32_t& bits) override;
  int SecurityWrite(uint32_t bits) override;
  int FusesRead(uint32_t& bits) override;
  int FusesWrite(uint32_t bits) override;

  // The chip's type from its signature: 0 and the type id, or -25 (locked) / -24 (unknown).
  int IdentifyChip(int32_t& type);
  // The type a signature's bytes 1 and 2 name, -1 when none.
  static int32_t TypeFromSignature(int s1, int s2);

 private:
  // The document's stored type id, the argument of the lock and fuse operations.
  int32_t TypeId() const;
  // Writes the document's fuse and lock bits in the order the type needs.
  void WriteConfiguration();
  // The start of each bit operation: -24 stops it, every other probe result is ignored.
  int BitsProbe();
  // Before anything that changes the chip: 0 when the chip in the socket may
  // be changed, else the identity error. probe: any AVR that answers will do.
  int CheckBeforeChange(int probe);
};
