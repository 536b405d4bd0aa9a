#include <cstdio>
#include <memory>
#include <string>

#include "sim/chipavr.h"
#include "sim/simchipregistry.h"

namespace {

constexpr uint8_t kAtmel = 0x1E;
constexpr int kFrameBits = 32;
constexpr int kSkewBits = 7;

// Lock bits as stored (0 = programmed).
constexpr uint8_t kLb1 = 0x02, kLb2 = 0x04;   // classic: write-lock, read-lock
constexpr uint8_t kMegaLb1 = 0x01, kMegaLb2 = 0x02;
// SPIEN, bit 5 of the high fuse (mega) or of the lock/fuse byte (classic with fuses).
constexpr uint8_t kSpien = 0x20;
constexpr uint8_t kEesave = 0x08;             // mega high fuse: EEPROM kept through chip erase

int busyOverrideUs = -1;
std::vector<std::string> violations;
std::vector<std::string> events;

std::string Hex(int v, int digits = 2) {
  char b[16];
  snprintf(b, sizeof b, "%0*X", digits, v);
  return b;
}

class AvrChip : public SimChip {
 public:
  AvrChip(const SimChipContext& c, const AvrChipFacts& f, int skew)
      : SimChip(c),
        facts(f),
        skewBits(skew),
        flash(AddMemory("flash", static_cast<size_t>(f.flashBytes))),
        eeprom(AddMemory("eeprom", static_cast<size_t>(f.eepromBytes))),
        lock(AddMemory("lock", 1)),
        fuses(AddMemory("fuses", 3)),
        page(static_cast<size_t>(f.pageBytes), 0xFF) {
    for (int i = 0; i < 3; ++i) fuses.Write(static_cast<size_t>(i), f.fuseDefault[i]);
    fuses.ClearDirty();
  }

  void PowerUp(SimTime) override { LeaveProgramming(); }
  void PowerDown(SimTime) override { LeaveProgramming(); }

  void OnLines(const SimLines& in, const SimLines& before, SimTime now) override {
    // RESET is active low: the serial programming interface works while the pin is held low.
    const bool held = !in.resetPin;
    if (held && !inReset) EnterProgramming();
    if (!held && inReset) LeaveProgramming();
    if (!inReset) return;
    if (in.clock && !before.clock) ClockRose(in.data, now);
    if (!in.clock && before.clock) ClockFell(now);
  }

  SimPin DataOut(SimTime) const override {
    if (!inReset) return SimPin::kReleased;
    return outBit ? SimPin::kHigh : SimPin::kLow;
  }

 private:
  enum class Busy : uint8_t { kNone, kFlashByte, kFlashPage, kEeprom, kErase, kBits };

  void EnterProgramming() {
    inReset = true;
    enabled = false;
    bitPos = skewBits;
    frame[0] = frame[1] = frame[2] = frame[3] = 0;
    readByte = 0;
    outBit = false;
  }
  void LeaveProgramming() {
    inReset = false;
    enabled = false;
    std::fill(page.begin(), page.end(), 0xFF);
  }

  bool IsBusy(SimTime now) {
    if (busy != Busy::kNone && now >= busyUntil) busy = Busy::kNone;
    return busy != Busy::kNone;
  }
  void StartBusy(Busy what, int AvrChipFacts::Busy::*time, SimTime now) {
    const int us = busyOverrideUs >= 0 ? busyOverrideUs : SimBusyUs(facts.typical.*time, facts.maximum.*time);
    busy = what;
    busyUntil = now + static_cast<SimTime>(us) * 1000;
  }
  void Violation(const std::string& what) { violations.push_back(Part() + ": " + what); }

  bool Mega() const { return facts.kind == AvrChipKind::kMega; }
  bool ProgrammingLocked() const { return Mega() ? !(lock.Read(0) & kMegaLb1) : !(lock.Read(0) & kLb1); }
  bool VerifyLocked() const {
    return Mega() ? !(lock.Read(0) & kMegaLb2) : !(lock.Read(0) & kLb2);
  }

  void ClockRose(bool mosi, SimTime now) {
    const int byte = bitPos / 8;
    frame[byte] = static_cast<uint8_t>((frame[byte] << 1) | (mosi ? 1 : 0));
    if (++bitPos == kFrameBits) {
      bitPos = 0;
      Execute(now);
    }
  }

  void ClockFell(SimTime now) {
    if (bitPos == 24) readByte = ReadResult(now);
    outBit = (OutputByte(bitPos / 8) >> (7 - bitPos % 8)) & 1;
  }

  // What the chip shifts out during a byte of the frame: once enabled, the
  // byte before it echoed and a read instruction's answer in the fourth byte.
  uint8_t OutputByte(int byte) const {
    if (!enabled) {
      // Before programming is enabled only a Programming Enable in step is
      // echoed, so the echo tells that the frames are in step.
      if (!facts.echoesEnable || frame[0] != 0xAC) return 0x00;
      if (byte == 1) return 0xAC;
      if (frame[1] != 0x53) return 0x00;
      return byte == 2 ? 0x53 : byte == 3 ? frame[2] : 0x00;
    }
    switch (byte) {
      case 1:
        return frame[0];
      case 2:
        return frame[1];
      case 3:
        return readByte;
      default:
        return frame[3];
    }
  }

  bool IsRead(uint8_t op) const {
    return op == 0x20 || op == 0x28 || op == 0xA0 || op == 0x30 || op == 0x38 || op == 0x50 || op == 0x58 ||
           (Mega() && op == 0xF0);
  }

  int WordAddress() const { return ((frame[1] << 8) | frame[2]) & (facts.flashBytes / 2 - 1); }
  int EepromAddress() const { return ((frame[1] << 8) | frame[2]) & (facts.eepromBytes - 1); }

  // Reads while busy answer what the datasheet gives for polling, or are refused.
  uint8_t ReadResult(SimTime now) {
    if (!enabled) return 0x00;
    const uint8_t op = frame[0];
    if (!IsRead(op)) return frame[2];  // the shift register's echo
    // Poll RDY/BSY: bit 0 set while a write or an erase runs.
    if (Mega() && op == 0xF0) return IsBusy(now) ? 0x01 : 0x00;
    const bool isFlashRead = op == 0x20 || op == 0x28;
    const bool isEepromRead = op == 0xA0;
    if (IsBusy(now)) {
      if (isFlashRead && busy == Busy::kFlashByte && WordAddress() * 2 + (op == 0x28) == busyAddress)
        return facts.pollable ? 0x7F : 0xFF;
      if (isFlashRead && busy == Busy::kFlashPage &&
          (WordAddress() * 2) / facts.pageBytes == busyAddress / facts.pageBytes)
        return 0xFF;
      if (isEepromRead && busy == Busy::kEeprom && EepromAddress() == busyAddress) {
        if (Mega() || !facts.pollable) return 0xFF;
        return now < busyUntil - (busyUntil - busyStart) / 2 ? 0x00 : 0x80;  // erase, then write
      }
      Violation("read " + Hex(op) + " while busy");
      return 0x00;
    }
    if (isFlashRead) {
      if (VerifyLocked()) return 0x00;
      const int word = WordAddress();
      return flash.Read(static_cast<size_t>(word * 2 + (op == 0x28 ? 1 : 0)));
    }
    if (isEepromRead) return VerifyLocked() ? 0x00 : eeprom.Read(static_cast<size_t>(EepromAddress()));
    if (op == 0x30 && frame[1] == 0x00) {
      const int index = frame[2] & 3;
      const bool fullyLocked = !(lock.Read(0) & kLb1) && !(lock.Read(0) & kLb2);
      if (facts.kind == AvrChipKind::kClassic && fullyLocked) return static_cast<uint8_t>(index);  // 0x00 0x01 0x02
      const uint8_t sig[4] = {kAtmel, facts.signature1, facts.signature2, 0xFF};
      return sig[index];
    }
    if (Mega()) {
      if (op == 0x38 && frame[1] == 0x00) return facts.calibration[frame[2] & 3];
      if (op == 0x58 && frame[1] == 0x00) return static_cast<uint8_t>(0xC0 | lock.Read(0));
      if (op == 0x50 && frame[1] == 0x00) return FuseRead(0);
      if (op == 0x58 && frame[1] == 0x08) return FuseRead(1);
      if (op == 0x50 && frame[1] == 0x08 && facts.fuseBytes == 3) return FuseRead(2);
    }
    if (facts.kind == AvrChipKind::kClassicFuse && op == 0x58 && frame[1] == 0x00) {
      // LB1 in bit 7, LB2 in bit 6, SPIEN bit 5, FSTRT bit 0; the other bits read 1.
      const uint8_t l = lock.Read(0);
      return static_cast<uint8_t>(0x1E | ((l & kLb1) ? 0x80 : 0) | ((l & kLb2) ? 0x40 : 0) | (FuseRead(0) & 0x21));
    }
    if (facts.kind == AvrChipKind::kClassicFuseByte && frame[1] == 0x00) {
      if (op == 0x58) return static_cast<uint8_t>(lock.Read(0) | ~(kLb1 | kLb2));
      if (op == 0x50) return FuseRead(0);
    }
    return frame[2];  // not an instruction of this part: the shift register's echo
  }

  uint8_t FuseRead(int i) const {
    return static_cast<uint8_t>(fuses.Read(static_cast<size_t>(i)) | ~facts.fuseExists[i]);
  }
  void FuseWrite(int i, uint8_t value, bool keepSpien, SimTime now) {
    uint8_t v = static_cast<uint8_t>(value | ~facts.fuseExists[i]);
    if (keepSpien) v = static_cast<uint8_t>((v & ~kSpien) | (fuses.Read(static_cast<size_t>(i)) & kSpien));
    fuses.Write(static_cast<size_t>(i), v);
    static const char* const names[] = {"fuse-low ", "fuse-high ", "fuse-ext "};
    events.push_back(names[i] + Hex(v));
    StartBusy(Busy::kBits, &AvrChipFacts::Busy::fuseUs, now);
  }

  void Execute(SimTime now) {
    const uint8_t op = frame[0], b2 = frame[1], b4 = frame[3];
    if (op == 0xAC && b2 == 0x53) {
      enabled = true;
      return;
    }
    if (!enabled) return;
    if (IsRead(op)) return;  // answered in the fourth byte
    if (IsBusy(now)) {
      Violation("instruction " + Hex(op) + " " + Hex(b2) + " while busy");
      return;
    }
    if (op == 0xAC && b2 == 0x80) return ChipErase(now);
    if (op == 0x40 || op == 0x48) return Mega() ? LoadPage(op == 0x48, b4) : WriteFlashByte(op == 0x48, b4, now);
    if (op == 0x4C && Mega()) return WritePage(now);
    if (op == 0xC0) return WriteEeprom(b4, now);
    if (op == 0xAC) return WriteBits(b2, b4, now);
    Violation("unknown instruction " + Hex(op));
  }

  void ChipErase(SimTime now) {
    flash.Fill(0xFF);
    const bool keepEeprom = Mega() && !(fuses.Read(1) & kEesave);
    if (!keepEeprom) eeprom.Fill(0xFF);
    lock.Fill(0xFF);
    events.push_back("erase");
    StartBusy(Busy::kErase, &AvrChipFacts::Busy::eraseUs, now);
  }

  void WriteFlashByte(bool high, uint8_t data, SimTime now) {
    const int a = WordAddress() * 2 + (high ? 1 : 0);
    if (ProgrammingLocked()) {
      Violation("flash write to a locked part");
      return;
    }
    // Programming only clears bits; only an erase sets them again.
    flash.Write(static_cast<size_t>(a), flash.Read(static_cast<size_t>(a)) & data);
    events.push_back("flash " + Hex(a, 5) + "=" + Hex(data));
    busyAddress = a;
    busyStart = now;
    StartBusy(Busy::kFlashByte, &AvrChipFacts::Busy::flashUs, now);
  }

  void LoadPage(bool high, uint8_t data) {
    const int word = frame[2] & (facts.pageBytes / 2 - 1);
    page[static_cast<size_t>(word * 2 + (high ? 1 : 0))] = data;
  }

  void WritePage(SimTime now) {
    const int base = (WordAddress() * 2) & ~(facts.pageBytes - 1);
    if (ProgrammingLocked()) {
      Violation("page write to a locked part");
    } else {
      for (int i = 0; i < facts.pageBytes; ++i) {
        const size_t a = static_cast<size_t>(base + i);
        flash.Write(a, flash.Read(a) & page[static_cast<size_t>(i)]);
      }
      events.push_back("page " + Hex(base, 5));
      busyAddress = base;
      busyStart = now;
      StartBusy(Busy::kFlashPage, &AvrChipFacts::Busy::flashUs, now);
    }
    std::fill(page.begin(), page.end(), 0xFF);
  }

  void WriteEeprom(uint8_t data, SimTime now) {
    if (ProgrammingLocked()) {
      Violation("EEPROM write to a locked part");
      return;
    }
    const int a = EepromAddress();
    eeprom.Write(static_cast<size_t>(a), data);  // a byte write erases the byte first
    events.push_back("eeprom " + Hex(a, 3) + "=" + Hex(data));
    busyAddress = a;
    busyStart = now;
    StartBusy(Busy::kEeprom, &AvrChipFacts::Busy::eepromUs, now);
  }

  // Write Lock Bits, and the fuse writes of the parts that have them.
  void WriteBits(uint8_t b2, uint8_t b4, SimTime now) {
    if (Mega()) {
      if ((b2 & 0xE0) == 0xE0) {
        // Lock bits are only ever programmed; an erase clears them.
        const uint8_t v = static_cast<uint8_t>(lock.Read(0) & (b4 | 0xC0));
        lock.Write(0, v);
        events.push_back("lock " + Hex(v));
        StartBusy(Busy::kBits, &AvrChipFacts::Busy::fuseUs, now);
        return;
      }
      if (b2 == 0xA0) return FuseWrite(0, b4, false, now);
      if (b2 == 0xA8) return FuseWrite(1, b4, true, now);
      if (b2 == 0xA4 && facts.fuseBytes == 3) return FuseWrite(2, b4, false, now);
      Violation("unknown instruction AC " + Hex(b2));
      return;
    }
    if ((b2 & 0xF9) == 0xF9) {
      const uint8_t v = static_cast<uint8_t>(lock.Read(0) & (b2 | ~(kLb1 | kLb2)));
      lock.Write(0, v);
      events.push_back("lock " + Hex(v));
      StartBusy(Busy::kBits, &AvrChipFacts::Busy::fuseUs, now);
      return;
    }
    if (facts.kind == AvrChipKind::kClassicFuse && (b2 & 0xFE) == 0xBE) return FuseWrite(0, b2, true, now);
    if (facts.kind == AvrChipKind::kClassicFuseByte && (b2 & 0xE0) == 0xA0) return FuseWrite(0, b2, true, now);
    Violation("unknown instruction AC " + Hex(b2));
  }

  const AvrChipFacts& facts;
  const int skewBits;
  SimMemory& flash;
  SimMemory& eeprom;
  SimMemory& lock;   // as stored: 0 = programmed
  SimMemory& fuses;  // low, high, extended as stored
  std::vector<uint8_t> page;

  bool inReset = false;
  bool enabled = false;
  int bitPos = 0;
  uint8_t frame[4] = {};
  uint8_t readByte = 0;
  bool outBit = false;
  Busy busy = Busy::kNone;
  SimTime busyUntil = 0;
  SimTime busyStart = 0;
  int busyAddress = 0;
};

}  // namespace

void SetAvrBusyOverrideUs(int us) { busyOverrideUs = us; }

const std::vector<std::string>& AvrModelViolations() { return violations; }
const std::vector<std::string>& AvrModelEvents() { return events; }
void ClearAvrModelRecords() {
  violations.clear();
  events.clear();
}

void RegisterAvrChips(SimChipRegistry& registry) {
  for (const AvrChipFacts& f : AvrChipTable()) {
    const AvrChipFacts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) { return std::make_unique<AvrChip>(c, *facts, 0); });
    registry.Add(std::string(f.part) + "-SKEW",
                 [facts](const SimChipContext& c) { return std::make_unique<AvrChip>(c, *facts, kSkewBits); });
  }
}
