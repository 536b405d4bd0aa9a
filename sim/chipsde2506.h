// The SDE2506 serial EEPROM (128 x 8) on its three-wire bus: CE on the reset
// wire, the clock, and one open-drain data pin.
//
// While CE is low the chip takes a bit from the data pin on every falling
// clock edge, least significant first. CE rising decodes what came in:
//   8 bits   A0-A6, 0          read: the next clock pulse loads the byte,
//                              which then goes out one bit per falling edge
//   16 bits  D0-D7, A0-A6, 1   write: latches address and data; the next
//                              clock pulse starts the erase cycle (byte to FF)
//   0 bits   after an erase    the next clock pulse starts the write cycle,
//                              which programs the zero bits of the latch
// Anything else, and every command while a cycle runs, is ignored. Both
// cycles are self-timed; a write cycle without the erase before it only
// clears bits.
#pragma once

#include <cstdint>

#include "sim/simchip.h"

class SimChipRegistry;

class Sde2506Chip : public SimChip {
 public:
  static constexpr int kBytes = 128;
  static constexpr int kEraseCycleUs = 10000;
  static constexpr int kWriteCycleUs = 10000;

  explicit Sde2506Chip(const SimChipContext& context);

  bool SharesDataWire() const override { return true; }
  void PowerUp(SimTime now) override;
  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;
  SimPin DataOut(SimTime now) const override;

  SimMemory& Array() { return array; }
  bool CycleRunning(SimTime now) const { return cycle.Busy(now); }

 private:
  enum class Pending : uint8_t { kNone, kRead, kErase, kWrite };

  void Decode(SimTime now);
  void ClockFell(bool data, bool selected, SimTime now);

  SimMemory& array;
  SimBusyTimer cycle;
  uint32_t shift = 0;
  int bits = 0;
  Pending pending = Pending::kNone;
  int latchAddress = 0;
  uint8_t latchData = 0xFF;
  bool latched = false;
  bool erased = false;
  int readAddress = 0;
  uint8_t outByte = 0xFF;
  int outBit = -1;   // bit on the pin, -1 none
};

// Tests shorten both cycles; a negative value restores the datasheet times.
void SetSde2506CycleOverrideUs(int us);

void RegisterSde2506Chips(SimChipRegistry& registry);
