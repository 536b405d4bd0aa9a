// The one-time-programmable 12-bit-core PIC12C5xx: after entering the
// programming mode the address counter points at the configuration word
// (0xFFF), and the first increment reaches program word 0. A word is
// programmed by pulses between Begin Programming and End Programming; its
// EPROM cells can only go from 1 to 0 and take the data after the pulses the
// part needs. The last program word holds the factory oscillator calibration
// as a MOVLW instruction. With code protection on, program memory reads 0
// and programming is refused.
#include <array>
#include <map>
#include <memory>

#include "sim/chippic.h"
#include "sim/simchipregistry.h"

namespace {

struct Pic12Facts {
  const char* part;
  int programWords;
  int calibration;   // factory MOVLW in the last word
};

constexpr std::array kPic12Chips = {
    Pic12Facts{"PIC12C508", 512, 0x0C70},
    Pic12Facts{"PIC12C508A", 512, 0x0C5C},
    Pic12Facts{"PIC12C509", 1024, 0x0C64},
    Pic12Facts{"PIC12C509A", 1024, 0x0C48},
};

constexpr int kWordMask = 0x0FFF;
constexpr int kConfigAddress = 0x0FFF;
constexpr int kCpBit = 0x0008;          // 0: code protected
constexpr int kMinPulseUs = 100;

enum Command { kLoadData = 2, kReadData = 4, kIncrement = 6, kBeginProgramming = 8, kEndProgramming = 14 };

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
    pc = kConfigAddress;
    pulsing = false;
    cellPulses.clear();
  }

  Frame OnCommand(int command, SimTime now) override {
    if (pulsing && command != kEndProgramming) pulsing = false;   // the pulse is cut short
    switch (command) {
      case kLoadData:
        return Frame::kIn;
      case kReadData:
        return Frame::kOut;
      case kIncrement:
        pc = (pc + 1) & kWordMask;
        return Frame::kNone;
      case kBeginProgramming:
        pulsing = true;
        pulseStart = now;
        return Frame::kNone;
      case kEndProgramming:
        if (pulsing && now - pulseStart >= PicChipTimeUs(kMinPulseUs) * 1000) Pulse();
        pulsing = false;
        return Frame::kNone;
      default:
        return Frame::kNone;
    }
  }

  void OnDataFrame(int frame, SimTime) override { latch = (frame >> 1) & kWordMask; }

  int NextReadWord(SimTime) override {
    if (pc == kConfigAddress) return ConfigWord();
    if (pc >= facts.programWords) return kWordMask;
    if (Protected()) return 0;
    return Word(program, pc);
  }

 private:
  static int Word(const SimMemory& m, int index) {
    return (m.Read(2 * index) | (m.Read(2 * index + 1) << 8)) & kWordMask;
  }
  static void SetWord(SimMemory& m, int index, int w) {
    m.Write(2 * index, static_cast<uint8_t>(w & 0xFF));
    m.Write(2 * index + 1, static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  int ConfigWord() const { return Word(config, 0); }
  bool Protected() const { return (ConfigWord() & kCpBit) == 0; }

  void Pulse() {
    const int address = pc == kConfigAddress ? -1 : pc;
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

void RegisterPic12Chips(SimChipRegistry& registry) {
  for (const Pic12Facts& f : kPic12Chips) {
    const Pic12Facts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) { return std::make_unique<Pic12Chip>(c, *facts); });
  }
}
