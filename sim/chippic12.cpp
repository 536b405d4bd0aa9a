// The one-time-programmable 12-bit-core PIC12C5xx: after entering the
// programming mode the address counter points at the configuration word
// (0xFFF), and the first increment reaches program word 0. A word is
// programmed by pulses between Begin Programming and End Programming; its
// EPROM cells can only go from 1 to 0 and take the data after the pulses the
// part needs. The last program word holds the factory oscillator calibration
// as a MOVLW instruction. With code protection on, program memory reads 0
// and programming is refused.
//
// The 14-bit-core EPROM PIC12C67x work the same way with 14-bit words, but
// the programming mode starts at program word 0, the configuration word is
// at 0x2007 behind Load Configuration, and the calibration is a RETLW. (Any
// code protection setting is modelled as protecting the whole memory.)
#include <array>
#include <map>
#include <memory>

#include "sim/chippic.h"
#include "sim/chippicfacts.h"
#include "sim/simchipregistry.h"

namespace {

// clang-format off
constexpr Pic12Facts kPic12Chips[] = {
    //         part          words  calibration core14 cp      pulse µs
    Pic12Facts{"PIC12C508",    512, 0x0C70,     false, 0x0008, 100},
    Pic12Facts{"PIC12C508A",   512, 0x0C5C,     false, 0x0008, 100},
    Pic12Facts{"PIC12C509",   1024, 0x0C64,     false, 0x0008, 100},
    Pic12Facts{"PIC12C509A",  1024, 0x0C48,     false, 0x0008, 100},
    Pic12Facts{"PIC12C671",   1024, 0x3480,     true,  0x3F60, 100},
    Pic12Facts{"PIC12C672",   2048, 0x3474,     true,  0x3F60, 100},
    // Their data EEPROM sits on an internal bus of the running program.
    Pic12Facts{"PIC12CE673",  1024, 0x3488,     true,  0x3F60, 100},
    Pic12Facts{"PIC12CE674",  2048, 0x346C,     true,  0x3F60, 100},
};
// clang-format on

constexpr int kWordMask = 0x0FFF;
constexpr int kConfigAddress = 0x0FFF;
constexpr int kConfigBase14 = 0x2000;
constexpr int kConfigWord14 = 0x2007;

enum Command { kLoadConfiguration = 0, kLoadData = 2, kReadData = 4, kIncrement = 6, kBeginProgramming = 8, kEndProgramming = 14 };

int pulsesNeeded = 1;
std::map<int, int> pulseCounts;

class Pic12Chip : public PicSerialChip {
 public:
  Pic12Chip(const SimChipContext& c, const Pic12Facts& f)
      : PicSerialChip(c), facts(f), program(AddMemory("program", 2 * static_cast<size_t>(f.programWords))),
        config(AddMemory("config", 2)) {
    // Factory state; a stored chip replaces it when the socket loads the file.
    SetWord(program, f.programWords - 1, f.calibration);
    pulseCounts.clear();
  }

 protected:
  void EnterProgramMode(SimTime) override {
    pc = facts.core14 ? 0 : kConfigAddress;
    pulsing = false;
    cellPulses.clear();
  }

  Frame OnCommand(int command, SimTime now) override {
    if (pulsing && command != kEndProgramming) pulsing = false;   // the pulse is cut short
    switch (command) {
      case kLoadConfiguration:
        if (!facts.core14) return Frame::kNone;
        pc = kConfigBase14;
        return Frame::kIn;
      case kLoadData:
        return Frame::kIn;
      case kReadData:
        return Frame::kOut;
      case kIncrement:
        if (!facts.core14)
          pc = (pc + 1) & kWordMask;
        else
          pc = pc < kConfigBase14 ? (pc + 1) % kConfigBase14 : kConfigBase14 + ((pc + 1 - kConfigBase14) & 0x1FFF);
        return Frame::kNone;
      case kBeginProgramming:
        pulsing = true;
        pulseStart = now;
        return Frame::kNone;
      case kEndProgramming:
        if (pulsing && now - pulseStart >= PicChipTimeUs(facts.pulseUs) * 1000) Pulse();
        pulsing = false;
        return Frame::kNone;
      default:
        return Frame::kNone;
    }
  }

  void OnDataFrame(int frame, SimTime) override { latch = (frame >> 1) & Mask(); }

  int NextReadWord(SimTime) override {
    if (IsConfig()) return ConfigWord();
    if (pc >= facts.programWords) return Mask();
    if (Protected()) return 0;
    return Word(program, pc);
  }

 private:
  int Mask() const { return facts.core14 ? 0x3FFF : kWordMask; }
  bool IsConfig() const { return pc == (facts.core14 ? kConfigWord14 : kConfigAddress); }
  int Word(const SimMemory& m, int index) const {
    return (m.Read(2 * index) | (m.Read(2 * index + 1) << 8)) & Mask();
  }
  static void SetWord(SimMemory& m, int index, int w) {
    m.Write(2 * index, static_cast<uint8_t>(w & 0xFF));
    m.Write(2 * index + 1, static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  int ConfigWord() const { return Word(config, 0); }
  bool Protected() const { return (ConfigWord() & facts.cpMask) != facts.cpMask; }

  void Pulse() {
    const int address = IsConfig() ? -1 : pc;
    ++pulseCounts[address];
    if (++cellPulses[address] < pulsesNeeded) return;
    if (address < 0) {
      SetWord(config, 0, ConfigWord() & latch);
      return;
    }
    if (address >= facts.programWords || Protected()) return;
    SetWord(program, address, Word(program, address) & latch);
  }

  const Pic12Facts& facts;
  SimMemory& program;
  SimMemory& config;
  int pc = kConfigAddress;
  int latch = kWordMask;
  bool pulsing = false;
  SimTime pulseStart = 0;
  std::map<int, int> cellPulses;   // pulses per address since entering the programming mode
};

}  // namespace

void SetPic12PulsesNeeded(int pulses) { pulsesNeeded = pulses > 0 ? pulses : 1; }

const std::map<int, int>& Pic12PulseCounts() { return pulseCounts; }

std::span<const Pic12Facts> Pic12ChipTable() { return kPic12Chips; }

void RegisterPic12Chips(SimChipRegistry& registry) {
  for (const Pic12Facts& f : kPic12Chips) {
    const Pic12Facts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) { return std::make_unique<Pic12Chip>(c, *facts); });
  }
}
