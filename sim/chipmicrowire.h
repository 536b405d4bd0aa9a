// Microwire memory models for the simulated socket: the 93Cx6 EEPROMs in
// either organisation (the ORG pin is part of the part name) and the X2444
// family of serial NOVRAMs, both driven by one table of chip facts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/simchip.h"

class SimChipRegistry;

enum class MicrowireChipKind : uint8_t {
  // 93Cx6: start bit, two opcode bits, an address field, data most
  // significant bit first; a self-timed write cycle per word.
  kEeprom,
  // X2444 family: one command byte (start bit, A3-A0, three opcode bits),
  // data least significant bit first into a RAM shadowed by an EEPROM.
  kNovram,
};

struct MicrowireChipFacts {
  const char* part;      // SimChip part name
  MicrowireChipKind kind;
  int words;             // in the organisation the part name gives
  int wordBits;          // 16 or 8
  int addressBits;       // width of the address field the chip decodes (may exceed what it holds)
  int writeCycleUs;      // tWP of one word (EEPROM), tSTO of the whole RAM (NOVRAM): typical
  int writeCycleMaxUs;   // and maximum
  int eraseAllUs;        // tEC / tWL of ERAL and WRAL (EEPROM): typical
  int eraseAllMaxUs;     // and maximum
  const char* note;
};

std::span<const MicrowireChipFacts> MicrowireChipTable();
// Null when the part is not in the table (names compare ignoring case).
const MicrowireChipFacts* FindMicrowireChip(const std::string& part);

// Tests shorten every busy time of the Microwire models; a negative value
// restores the datasheet times (typical or maximum, SetSimBusyTimes). Process-wide.
void SetMicrowireBusyOverrideUs(int us);
int MicrowireBusyUs(int typicalUs, int maximumUs);

// The common select and clock edge handling: CS high selects, DI is sampled
// on the rising edge of SK.
class MicrowireChip : public SimChip {
 public:
  MicrowireChip(const SimChipContext& context, const MicrowireChipFacts& facts);

  const MicrowireChipFacts& Facts() const { return facts; }
  SimMemory& Array() { return array; }

  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override;

 protected:
  virtual void Selected(SimTime now) = 0;
  virtual void Deselected(SimTime now) = 0;
  virtual void ClockRose(bool di, SimTime now) = 0;
  // A finished busy period takes effect.
  virtual void Complete(SimTime now) = 0;

  const MicrowireChipFacts& facts;
  SimMemory& array;   // persisted; x16 words high byte first
  bool selected = false;
};

class Eeprom93CxxChip : public MicrowireChip {
 public:
  Eeprom93CxxChip(const SimChipContext& context, const MicrowireChipFacts& facts);

  bool WriteEnabled() const { return writeEnabled; }
  bool Busy(SimTime now) const { return cycle.Busy(now); }

  void PowerUp(SimTime now) override;
  void PowerDown(SimTime now) override;
  SimPin DataOut(SimTime now) const override;

 protected:
  void Selected(SimTime now) override;
  void Deselected(SimTime now) override;
  void ClockRose(bool di, SimTime now) override;
  void Complete(SimTime now) override;

 private:
  enum class Phase : uint8_t { kIdle, kOpcode, kAddress, kData, kArmed, kRead, kDone };
  enum class Op : uint8_t { kNone, kWrite, kErase, kEraseAll, kWriteAll };

  void Decode();
  int Word(int index) const;
  void PutWord(int index, int value);

  Phase phase = Phase::kIdle;
  int opcode = 0;
  int address = 0;
  int data = 0;
  int bits = 0;
  Op armed = Op::kNone;     // instruction complete, waiting for CS to fall
  Op running = Op::kNone;   // in its self-timed cycle
  int runAddress = 0;
  int runData = 0;
  bool writeEnabled = false;
  bool showStatus = false;   // DO shows ready/busy while selected
  int readWord = 0;
  int readBit = 0;           // bit of readWord on DO; -1 the dummy 0
  SimBusyTimer cycle;
};

class NovramChip : public MicrowireChip {
 public:
  NovramChip(const SimChipContext& context, const MicrowireChipFacts& facts);

  bool WriteEnabled() const { return writeEnabled; }
  bool Storing(SimTime now) const { return store.Busy(now); }
  // The volatile RAM, in the persisted array's byte layout.
  const std::vector<uint8_t>& Ram() const { return ram; }

  void PowerUp(SimTime now) override;
  void PowerDown(SimTime now) override;
  SimPin DataOut(SimTime now) const override;

 protected:
  void Selected(SimTime now) override;
  void Deselected(SimTime now) override;
  void ClockRose(bool di, SimTime now) override;
  void Complete(SimTime now) override;

 private:
  enum class Phase : uint8_t { kIdle, kCommand, kData, kRead, kDone };

  void Decode();
  int WordIndex() const;
  int RamWord(int index) const;
  void PutRamWord(int index, int value);

  std::vector<uint8_t> ram;
  Phase phase = Phase::kIdle;
  int command = 0;
  int bits = 0;
  int data = 0;
  int readWord = 0;
  int readBit = 0;
  bool writeEnabled = false;
  bool storePending = false;
  SimBusyTimer store;
};

// Registers every part of the table under its part name.
void RegisterMicrowireChips(SimChipRegistry& registry);
