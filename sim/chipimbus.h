// IM-bus EEPROMs for the simulated socket: clock, an open-drain data pin and
// IDENT on the reset wire, one table of chip facts for the parts.
//
// A frame: IDENT low while the 8-bit identifier goes in, IDENT high while
// the data word goes in or out, a short IDENT low pulse to end it. Bits are
// least significant first; the chip takes them on the rising clock edge and
// puts its own out on the falling one. Identifiers (base + n):
//   +0  the word is the new address register
//   +1  the chip sends the word at the address register
//   +3  the word is written at the address register, in a self-timed cycle:
//       the all-ones word erases the byte, any other word programs its zero
//       bits (so a byte is erased before it is written)
// A word of the wrong width, or an identifier of another chip, is ignored, as
// is every write while a cycle runs. The status word (at the status address)
// has bit 1 set while a cycle runs; the array reads all ones meanwhile.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sim/simchip.h"

class SimChipRegistry;

struct IMBusChipFacts {
  const char* part;
  int frameBits;        // address and data words
  int arrayBase;        // IM-bus address of the first byte
  int arrayBytes;
  int statusAddress;
  uint8_t identBase;
  int writeCycleUs;     // erase or write, each
};

std::span<const IMBusChipFacts> IMBusChipTable();
const IMBusChipFacts* FindIMBusChip(const std::string& part);

class IMBusEepromChip : public SimChip {
 public:
  static constexpr int kBusyBit = 0x02;

  IMBusEepromChip(const SimChipContext& context, const IMBusChipFacts& facts);

  bool SharesDataWire() const override { return true; }
  void PowerUp(SimTime now) override;
  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;
  SimPin DataOut(SimTime now) const override;

  const IMBusChipFacts& Facts() const { return facts; }
  SimMemory& Array() { return array; }
  int AddressRegister() const { return addressRegister; }

 private:
  enum class Phase : uint8_t { kIdle, kIdent, kWord, kIgnore };
  enum class Function : uint8_t { kAddress, kRead, kWrite };

  uint32_t WordMask() const { return (1u << facts.frameBits) - 1; }
  void IdentEnded(SimTime now);
  void FrameEnded(SimTime now);
  uint32_t ReadWord(SimTime now) const;
  void WriteWord(uint32_t word, SimTime now);

  const IMBusChipFacts& facts;
  SimMemory& array;
  SimBusyTimer cycle;
  int addressRegister = 0;
  Phase phase = Phase::kIdle;
  Function function = Function::kAddress;
  uint32_t shift = 0;
  int bits = 0;
  uint32_t outWord = 0;
  int outBit = -1;   // bit on the pin, -1 none
};

// Tests shorten the cycles of every IM-bus model; negative restores the table's.
void SetIMBusWriteCycleOverrideUs(int us);
// A worn cell: the next n programming cycles of any IM-bus model leave the
// byte as it is (erase cycles still work).
void SetIMBusFailingWrites(int n);

void RegisterIMBusChips(SimChipRegistry& registry);
