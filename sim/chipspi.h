// SPI EEPROM model of the 25xxx family for the simulated socket, driven by the
// chip facts table. The reset wire is the chip select (1 = selected, CS low
// at the chip); bits are taken on the rising clock edge and the chip's output
// changes on the falling edge (modes 0 and 3). An instruction runs when the
// chip is deselected after a whole number of bytes: WREN, WRDI, WRSR and
// WRITE need that rising CS, and WRSR and WRITE need the write enable latch,
// which every write cycle clears. While the write cycle runs only RDSR is
// answered. After power-up with the chip already selected nothing is taken
// until it is deselected once.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/chipspifacts.h"
#include "sim/simchip.h"
#include "sim/spiselect.h"

class SimChipRegistry;

class SpiEepromChip : public SimChip {
 public:
  SpiEepromChip(const SimChipContext& context, const SpiChipFacts& facts);

  const SpiChipFacts& Facts() const { return facts; }
  bool WriteCycleRunning(SimTime now) const { return writeCycle.Busy(now); }
  // Write cycles started since the chip was made (WRITE and WRSR).
  int WriteCycles() const { return writeCycles; }
  // Data bytes of the last WRITE that started a cycle.
  int LastWriteBytes() const { return lastWriteBytes; }

  void PowerUp(SimTime now) override;
  void PowerDown(SimTime now) override;
  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;
  SimPin DataOut(SimTime now) const override;

 private:
  friend class SpiSelectEdges;
  enum class Phase : uint8_t { kInstruction, kAddress, kWriteData, kStatusIn, kSend, kDone, kIgnore };
  enum class Send : uint8_t { kArray, kStatus };

  void Select();
  void Deselect(SimTime now);
  void ClockRose(bool bit, SimTime now);
  void ClockFell(SimTime now);
  void InstructionComplete(uint8_t byte, SimTime now);
  void AddressComplete();
  uint8_t Status(SimTime now) const;
  bool Protected(int address) const;
  void StartWriteCycle(SimTime now);

  const SpiChipFacts& facts;
  SimMemory& array;
  SimMemory& status;          // nonvolatile status bits (BP1, BP0, WPEN)
  SimBusyTimer writeCycle;

  SpiSelectEdges edges;
  bool writeEnable = false;   // WEL, volatile
  Phase phase = Phase::kIgnore;
  uint8_t opcode = 0;         // instruction with the A8 bit masked out
  int a8 = 0;
  int bits = 0;               // bits of the frame
  uint8_t shift = 0;
  int addressLeft = 0;
  int address = 0;
  // READ / RDSR output.
  Send send = Send::kArray;
  int pointer = 0;
  uint8_t outByte = 0;
  int outBit = 8;             // 8: the next falling edge fetches a byte
  bool driving = false;
  bool outLevel = true;
  // WRITE page buffer.
  int pageBase = 0;
  int pageOffset = 0;
  std::vector<int16_t> page;  // -1 where nothing was loaded
  int loaded = 0;
  int pendingStatus = -1;

  int writeCycles = 0;
  int lastWriteBytes = 0;
};

// Registers every part of the chip facts table under its part name.
void RegisterSpiChips(SimChipRegistry& registry);
