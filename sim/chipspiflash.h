// SPI NOR flash models (W25Q32JV, W25Q128JV, W25Q256JV and a part the
// catalogue does not know, the XT25F32B) for the simulated socket, written
// from their datasheets and JESD216. The reset wire is the chip select (1 =
// selected); bits are taken on the rising clock edge, the output changes on
// the falling edge. WREN, WRDI, WRSR, PAGE PROGRAM and the erases run when
// the chip is deselected after a whole number of bytes, the last four only
// with the write enable latch set, which each of them clears. While busy only
// the status registers answer. Bytes are programmed by AND into the array;
// a page program wraps inside its 256-byte page. The block protection (BP,
// TB, SEC, CMP) keeps program and erase off its range; a chip erase is not
// run while any block is protected. The W25Q parts answer READ UNIQUE ID
// (0x4B, four dummy bytes, five in four-byte mode) with their factory id:
// the chip file's "uid" memory, or for a file without one an id made from
// the file's path and the part, so that the chip of another file is
// another chip.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/simchip.h"
#include "sim/spiselect.h"

class SimChipRegistry;

struct SpiFlashModelFacts {
  const char* part;
  int jedecId;
  int sizeBytes;
  bool fourByte;         // EN4B/EX4B and BP3 (W25Q256JV status layout)
  int programUs, programMaxUs;
  int sectorEraseUs, sectorEraseMaxUs;
  int block32EraseUs, block32EraseMaxUs;
  int block64EraseUs, block64EraseMaxUs;
  int chipEraseUs, chipEraseMaxUs;
  int statusWriteUs, statusWriteMaxUs;
  int uniqueIdBytes = 0;  // READ UNIQUE ID (0x4B); 0: the part has none
};

class SpiFlashChip : public SimChip {
 public:
  SpiFlashChip(const SimChipContext& context, const SpiFlashModelFacts& facts);

  const SpiFlashModelFacts& Facts() const { return facts; }
  // Erases and programs run since the chip was made, by instruction.
  int Count(uint8_t instruction) const { return counts[instruction]; }

  void PowerUp(SimTime now) override;
  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;
  SimPin DataOut(SimTime now) const override;

 private:
  friend class SpiSelectEdges;
  enum class Phase : uint8_t { kInstruction, kAddress, kDummy, kData, kSend, kDone, kIgnore };
  void Select();
  void Deselect(SimTime now);
  void ClockRose(bool bit, SimTime now);
  void ClockFell(SimTime now);
  void Instruction(uint8_t byte, SimTime now);
  uint8_t NextOut(SimTime now);
  int AddressBytes() const { return fourByteMode ? 4 : 3; }
  bool Protected(long from, long to) const;
  void Busy(SimTime now, int typicalUs, int maxUs);

  const SpiFlashModelFacts& facts;
  SimMemory& array;
  SimMemory& status;   // status 1 and 2, nonvolatile bits
  SimMemory& uniqueId;
  SimBusyTimer busy;
  bool writeEnable = false;
  bool fourByteMode = false;
  SpiSelectEdges edges;
  Phase phase = Phase::kIgnore;
  uint8_t opcode = 0;
  int bits = 0;
  uint8_t shift = 0;
  int addressLeft = 0;
  long address = 0;
  int dummyLeft = 0;
  long pointer = 0;
  std::vector<int16_t> page;
  int loaded = 0;
  std::vector<uint8_t> statusIn;
  std::vector<uint8_t> sfdp;
  uint8_t outByte = 0;
  int outBit = 8;
  bool driving = false;
  bool outLevel = true;
  int counts[256] = {};
};

// Tests shorten every busy time of the flash models; a negative value
// restores the datasheet times. Process-wide.
void SetSpiFlashBusyOverrideUs(int us);
void RegisterSpiFlashChips(SimChipRegistry& registry);
// The facts of the model of that part, or null.
const SpiFlashModelFacts* FindSpiFlashModel(const char* part);
