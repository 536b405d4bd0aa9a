// The X2444 family of serial NOVRAMs: a RAM read and written over the bus and
// an EEPROM behind it. The chip recalls the EEPROM into the RAM at power-up
// and on RCL, and stores the whole RAM on STO (a busy period in which it takes
// no command). WRITE and STO need the write enable latch (WREN), which
// power-up, WRDS, RCL and a finished store reset. A command is one byte
// after CE rises: the start bit, A3-A0 and three opcode bits; READ (11x) puts
// D0 on DO with the eighth clock and each later rising edge the next bit;
// WRITE (011) takes the word least significant bit first. The chip wants CE
// low between commands.
#include "sim/chipmicrowire.h"

namespace {
constexpr int kCommandBits = 8;
constexpr int kWrds = 0, kStore = 1, kSleep = 2, kWrite = 3, kWren = 4, kRecall = 5;
}  // namespace

NovramChip::NovramChip(const SimChipContext& context, const MicrowireChipFacts& f)
    : MicrowireChip(context, f), ram(array.Bytes()) {}

void NovramChip::PowerUp(SimTime) {
  selected = false;
  ram = array.Bytes();
  phase = Phase::kIdle;
  writeEnabled = false;
  storePending = false;
  store.Stop();
}

// The store commits as a whole or, cut by the supply, not at all.
void NovramChip::PowerDown(SimTime now) {
  Complete(now);
  storePending = false;
  store.Stop();
  writeEnabled = false;
}

void NovramChip::Complete(SimTime now) {
  if (!storePending || store.Busy(now)) return;
  for (size_t i = 0; i < ram.size(); ++i) array.Write(i, ram[i]);
  storePending = false;
  writeEnabled = false;
}

int NovramChip::WordIndex() const {
  const int a = (command >> 3) & 0x0F;
  return facts.wordBits == 16 ? a % facts.words : (a >> 1) % facts.words;
}

int NovramChip::RamWord(int index) const {
  const size_t i = static_cast<size_t>(index);
  if (facts.wordBits == 8) return ram[i];
  return ram[2 * i] << 8 | ram[2 * i + 1];
}

void NovramChip::PutRamWord(int index, int value) {
  const size_t i = static_cast<size_t>(index);
  if (facts.wordBits == 8) {
    ram[i] = static_cast<uint8_t>(value);
    return;
  }
  ram[2 * i] = static_cast<uint8_t>(value >> 8);
  ram[2 * i + 1] = static_cast<uint8_t>(value);
}

void NovramChip::Selected(SimTime) { phase = Phase::kIdle; }

void NovramChip::Deselected(SimTime) { phase = Phase::kIdle; }

void NovramChip::ClockRose(bool di, SimTime now) {
  switch (phase) {
    case Phase::kIdle:
      if (!di || store.Busy(now)) return;
      phase = Phase::kCommand;
      command = 1;
      bits = 1;
      return;
    case Phase::kCommand:
      command = command << 1 | (di ? 1 : 0);
      if (++bits == kCommandBits) Decode();
      return;
    case Phase::kData:
      if (di) data |= 1 << bits;
      if (++bits == facts.wordBits) {
        if (writeEnabled) PutRamWord(WordIndex(), data);
        phase = Phase::kDone;
      }
      return;
    case Phase::kRead:
      if (++readBit >= facts.wordBits) phase = Phase::kDone;
      return;
    case Phase::kDone:
      return;
  }
}

void NovramChip::Decode() {
  const int op = command & 7;
  bits = 0;
  data = 0;
  phase = Phase::kDone;
  if ((op & 6) == 6) {   // 11x: READ
    phase = Phase::kRead;
    readWord = WordIndex();
    readBit = 0;
    return;
  }
  switch (op) {
    case kWrite: phase = Phase::kData; break;
    case kWren: writeEnabled = true; break;
    case kWrds: writeEnabled = false; break;
    case kRecall:
      ram = array.Bytes();
      writeEnabled = false;
      break;
    case kStore:
      if (writeEnabled) {
        storePending = true;
        store.Start(Now(), MicrowireBusyUs(facts.writeCycleUs, facts.writeCycleMaxUs));
      }
      break;
    case kSleep: break;
    default: break;
  }
}

SimPin NovramChip::DataOut(SimTime) const {
  if (!selected || phase != Phase::kRead) return SimPin::kReleased;
  return (RamWord(readWord) >> readBit) & 1 ? SimPin::kHigh : SimPin::kLow;
}
