#include "sim/chipat89s.h"

#include <array>
#include <cstdio>
#include <memory>
#include <strings.h>

#include "sim/simchip.h"
#include "sim/simchipregistry.h"

namespace {

// Busy times: the byte write "typically less than 2.5 ms at 5 V"; the
// datasheets give no maximum, and 10 ms stands for it (the slower write at a
// 2.7 V supply, with margin). A chip erase.
constexpr std::array kAt89sChips = {
    //               part        code   data  A13   write  max    erase
    At89sChipFacts{"AT89S8252", 8192, 2048, false, 2500, 10000, 16000},
    At89sChipFacts{"AT89S53", 12288, 0, true, 2500, 10000, 16000},
};

constexpr int kFrameBits = 24;
// Lock bits as stored (0 = programmed): LB1 bit 7, LB2 bit 6, LB3 bit 5.
constexpr uint8_t kLb1 = 0x80, kLb2 = 0x40, kLockBits = 0xE0;

int busyOverrideUs = -1;
std::vector<std::string> violations;
std::vector<std::string> events;

std::string Hex(int v, int digits = 2) {
  char b[16];
  snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

class At89sChip : public SimChip {
 public:
  At89sChip(const SimChipContext& c, const At89sChipFacts& f)
      : SimChip(c),
        facts(f),
        code(AddMemory("code", static_cast<size_t>(f.codeBytes))),
        data(f.dataBytes > 0 ? &AddMemory("data", static_cast<size_t>(f.dataBytes)) : nullptr),
        lock(AddMemory("lock", 1)) {}

  void PowerUp(SimTime) override { Leave(); }
  void PowerDown(SimTime) override { Leave(); }

  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override {
    // RST is active high: serial programming works while the pin is held high.
    if (in.resetPin && !inReset) Enter();
    if (!in.resetPin && inReset) Leave();
    if (!inReset) return;
    if (in.clock && !before.clock) ClockRose(in.data, now);
    if (!in.clock && before.clock) ClockFell(now);
  }

  SimPin DataOut(SimTime) const override {
    if (!inReset) return SimPin::kReleased;
    return outBit ? SimPin::kHigh : SimPin::kLow;
  }

 private:
  enum class Memory : uint8_t { kNone, kCode, kData };
  struct Target {
    Memory memory = Memory::kNone;
    int address = 0;
    bool write = false;
  };

  // RST high: the serial port is the programming interface, not yet enabled.
  void Enter() {
    inReset = true;
    enabled = false;
    bitPos = 0;
    frame[0] = frame[1] = frame[2] = 0;
    readByte = 0xFF;
    outBit = true;
  }
  void Leave() {
    inReset = false;
    enabled = false;
  }

  bool IsBusy(SimTime now) const { return now < busyUntil; }
  void StartBusy(int typicalUs, int maximumUs, SimTime now) {
    const int us = busyOverrideUs >= 0 ? busyOverrideUs : SimBusyUs(typicalUs, maximumUs);
    busyUntil = now + static_cast<SimTime>(us) * 1000;
  }
  void Violation(const std::string& what) { violations.push_back(Part() + ": " + what); }

  void ClockRose(bool mosi, SimTime now) {
    const int byte = bitPos / 8;
    frame[byte] = static_cast<uint8_t>((frame[byte] << 1) | (mosi ? 1 : 0));
    if (++bitPos == kFrameBits) {
      bitPos = 0;
      Execute(now);
    }
  }

  void ClockFell(SimTime now) {
    // The answer of a read is decided once its two instruction bytes are in.
    if (bitPos == 16) readByte = ReadResult(now);
    outBit = bitPos < 16 || ((readByte >> (7 - bitPos % 8)) & 1);
  }

  // What the first two bytes of the frame address; memory kNone for any
  // instruction that is not a code or data transfer.
  Target Decode() const {
    Target t;
    const uint8_t op = frame[0];
    const int low = frame[1];
    const int mode = op & 0x03;
    if (mode != 0x01 && mode != 0x02) return t;
    t.write = mode == 0x02;
    const int high = (op >> 3) & 0x1F;
    if (facts.a13InOpcode) {
      t.memory = Memory::kCode;
      t.address = ((op & 0x04) << 11) | (high << 8) | low;
    } else if (op & 0x04) {
      if (data == nullptr) return t;
      t.memory = Memory::kData;
      t.address = ((high << 8) | low) & (facts.dataBytes - 1);  // A11, A12 are don't-care
    } else {
      t.memory = Memory::kCode;
      t.address = ((high << 8) | low) & (facts.codeBytes - 1);
    }
    return t;
  }

  SimMemory& Of(Memory m) { return m == Memory::kData ? *data : code; }
  const SimMemory& Of(Memory m) const { return m == Memory::kData ? *data : code; }

  bool InRange(const Target& t) {
    const int size = t.memory == Memory::kData ? facts.dataBytes : facts.codeBytes;
    if (t.address < size) return true;
    Violation("address " + Hex(t.address, 4) + " beyond the memory");
    return false;
  }

  uint8_t ReadResult(SimTime now) {
    if (!enabled) return 0xFF;
    const Target t = Decode();
    if (t.memory == Memory::kNone || t.write) return 0xFF;
    if (!InRange(t)) return 0xFF;
    if (IsBusy(now)) {
      // Data polling: the byte being written reads with its MSB inverted.
      if (busyMemory == t.memory && busyAddress == t.address) return static_cast<uint8_t>(busyValue ^ 0x80);
      Violation("read " + Hex(frame[0]) + " " + Hex(frame[1]) + " while busy");
      return 0xFF;
    }
    // LB2 disables verify: the arrays read as blank.
    if (!(lock.Read(0) & kLb2)) return 0xFF;
    return Of(t.memory).Read(static_cast<size_t>(t.address));
  }

  void Execute(SimTime now) {
    const uint8_t op = frame[0], b2 = frame[1], b3 = frame[2];
    if (op == 0xAC && b2 == 0x53) {
      if (!enabled) events.push_back("enable");
      enabled = true;
      return;
    }
    if (!enabled) return;
    const Target t = Decode();
    if (t.memory != Memory::kNone && !t.write) return;  // answered in the third byte
    if (IsBusy(now)) {
      Violation("instruction " + Hex(op) + " " + Hex(b2) + " while busy");
      return;
    }
    if (op == 0xAC && (b2 & 0x07) == 0x04) return ChipErase(now);
    if (op == 0xAC && (b2 & 0x07) == 0x07) return WriteLock(b2, now);
    if (t.memory != Memory::kNone) return WriteByte(t, b3, now);
    Violation("unknown instruction " + Hex(op) + " " + Hex(b2));
  }

  void ChipErase(SimTime now) {
    code.Fill(0xFF);
    if (data) data->Fill(0xFF);
    lock.Fill(0xFF);
    events.push_back("erase");
    busyMemory = Memory::kNone;
    StartBusy(facts.eraseUs, facts.eraseUs, now);
  }

  void WriteLock(uint8_t b2, SimTime now) {
    // Lock bits are only ever programmed; the chip erase clears them.
    const uint8_t v = static_cast<uint8_t>(lock.Read(0) & (b2 | static_cast<uint8_t>(~kLockBits)));
    lock.Write(0, v);
    events.push_back("lock " + Hex(v));
    busyMemory = Memory::kNone;
    StartBusy(facts.writeUs, facts.writeMaxUs, now);
  }

  void WriteByte(const Target& t, uint8_t value, SimTime now) {
    if (!InRange(t)) return;
    const char* name = t.memory == Memory::kData ? "data " : "code ";
    // LB1 disables further programming of both arrays.
    if (!(lock.Read(0) & kLb1)) {
      events.push_back(std::string("refused ") + name + Hex(t.address, 4));
      return;
    }
    // The byte is erased by the write cycle itself: the result is exactly the value.
    Of(t.memory).Write(static_cast<size_t>(t.address), value);
    events.push_back(name + Hex(t.address, 4) + "=" + Hex(value));
    busyMemory = t.memory;
    busyAddress = t.address;
    busyValue = value;
    StartBusy(facts.writeUs, facts.writeMaxUs, now);
  }

  const At89sChipFacts& facts;
  SimMemory& code;
  SimMemory* data;
  SimMemory& lock;  // as stored: 0 = programmed

  bool inReset = false;
  bool enabled = false;
  int bitPos = 0;
  uint8_t frame[3] = {};
  uint8_t readByte = 0xFF;
  bool outBit = true;
  SimTime busyUntil = 0;
  Memory busyMemory = Memory::kNone;
  int busyAddress = 0;
  uint8_t busyValue = 0;
};

}  // namespace

const At89sChipFacts* FindAt89sChip(const std::string& part) {
  for (const At89sChipFacts& f : kAt89sChips)
    if (strcasecmp(f.part, part.c_str()) == 0) return &f;
  return nullptr;
}

void SetAt89sBusyOverrideUs(int us) { busyOverrideUs = us; }

const std::vector<std::string>& At89sModelViolations() { return violations; }
const std::vector<std::string>& At89sModelEvents() { return events; }
void ClearAt89sModelRecords() {
  violations.clear();
  events.clear();
}

void RegisterAt89sChips(SimChipRegistry& registry) {
  for (const At89sChipFacts& f : kAt89sChips) {
    const At89sChipFacts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) { return std::make_unique<At89sChip>(c, *facts); });
  }
}
