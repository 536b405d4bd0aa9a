// The 93Cx6 EEPROM: an instruction is a start bit (the first 1 on DI at a
// rising SK edge while CS is high), two opcode bits and the address field,
// followed by data for WRITE and WRAL. READ answers a dummy 0 after the last
// address bit, then the word most significant bit first, and runs on into
// the next word while the clock goes on. WRITE, ERASE, ERAL and WRAL need a
// preceding EWEN and start their self-timed cycle when CS falls; selected
// again, the chip shows busy (0) or ready (1) on DO until the next start bit.
// It takes no instruction while busy and powers up write-disabled.
#include "sim/chipmicrowire.h"

namespace {
constexpr int kOpcodeBits = 2;
constexpr int kOpRead = 2;    // 10
constexpr int kOpWrite = 1;   // 01
constexpr int kOpErase = 3;   // 11
constexpr int kOpSpecial = 0; // 00: the two top address bits tell which
constexpr int kSpecialEwds = 0, kSpecialWral = 1, kSpecialEral = 2, kSpecialEwen = 3;
}  // namespace

Eeprom93CxxChip::Eeprom93CxxChip(const SimChipContext& context, const MicrowireChipFacts& f)
    : MicrowireChip(context, f) {}

void Eeprom93CxxChip::PowerUp(SimTime) {
  selected = false;
  phase = Phase::kIdle;
  armed = running = Op::kNone;
  writeEnabled = false;
  showStatus = false;
  cycle.Stop();
}

// A cycle cut by the supply leaves the memory as it was.
void Eeprom93CxxChip::PowerDown(SimTime now) {
  Complete(now);
  running = Op::kNone;
  cycle.Stop();
  writeEnabled = false;
}

int Eeprom93CxxChip::Word(int index) const {
  if (facts.wordBits == 8) return array.Read(static_cast<size_t>(index));
  return array.Read(2 * static_cast<size_t>(index)) << 8 | array.Read(2 * static_cast<size_t>(index) + 1);
}

void Eeprom93CxxChip::PutWord(int index, int value) {
  if (facts.wordBits == 8) {
    array.Write(static_cast<size_t>(index), static_cast<uint8_t>(value));
    return;
  }
  array.Write(2 * static_cast<size_t>(index), static_cast<uint8_t>(value >> 8));
  array.Write(2 * static_cast<size_t>(index) + 1, static_cast<uint8_t>(value));
}

void Eeprom93CxxChip::Complete(SimTime now) {
  if (running == Op::kNone || cycle.Busy(now)) return;
  const int ones = (1 << facts.wordBits) - 1;
  switch (running) {
    case Op::kWrite: PutWord(runAddress, runData); break;
    case Op::kErase: PutWord(runAddress, ones); break;
    case Op::kEraseAll: array.Fill(0xFF); break;
    case Op::kWriteAll:
      for (int i = 0; i < facts.words; ++i) PutWord(i, runData);
      break;
    case Op::kNone: break;
  }
  running = Op::kNone;
}

void Eeprom93CxxChip::Selected(SimTime) {
  phase = Phase::kIdle;
  armed = Op::kNone;
}

void Eeprom93CxxChip::Deselected(SimTime now) {
  // A complete programming instruction starts its cycle only when enabled.
  if (armed != Op::kNone && writeEnabled && running == Op::kNone) {
    running = armed;
    runAddress = address % facts.words;
    runData = data;
    const bool all = armed == Op::kEraseAll || armed == Op::kWriteAll;
    cycle.Start(now, all ? MicrowireBusyUs(facts.eraseAllUs, facts.eraseAllMaxUs) : MicrowireBusyUs(facts.writeCycleUs, facts.writeCycleMaxUs));
    showStatus = true;
  }
  armed = Op::kNone;
  phase = Phase::kIdle;
}

void Eeprom93CxxChip::ClockRose(bool di, SimTime now) {
  switch (phase) {
    case Phase::kIdle:
      if (!di || cycle.Busy(now)) return;
      showStatus = false;
      phase = Phase::kOpcode;
      opcode = address = data = bits = 0;
      return;
    case Phase::kOpcode:
      opcode = opcode << 1 | (di ? 1 : 0);
      if (++bits == kOpcodeBits) {
        phase = Phase::kAddress;
        bits = 0;
      }
      return;
    case Phase::kAddress:
      address = address << 1 | (di ? 1 : 0);
      if (++bits == facts.addressBits) Decode();
      return;
    case Phase::kData:
      data = data << 1 | (di ? 1 : 0);
      if (++bits == facts.wordBits) {
        const int special = address >> (facts.addressBits - 2);
        armed = opcode == kOpWrite ? Op::kWrite : (special == kSpecialWral ? Op::kWriteAll : Op::kNone);
        phase = Phase::kArmed;
      }
      return;
    case Phase::kRead:
      if (++readBit == facts.wordBits) {
        readWord = (readWord + 1) % facts.words;
        readBit = 0;
      }
      return;
    case Phase::kArmed:
    case Phase::kDone:
      return;   // clocks after a complete instruction change nothing
  }
}

void Eeprom93CxxChip::Decode() {
  bits = 0;
  const int special = address >> (facts.addressBits - 2);
  switch (opcode) {
    case kOpRead:
      phase = Phase::kRead;
      readWord = address % facts.words;
      readBit = -1;
      return;
    case kOpWrite:
      phase = Phase::kData;
      return;
    case kOpErase:
      armed = Op::kErase;
      phase = Phase::kArmed;
      return;
    case kOpSpecial:
      if (special == kSpecialEwen) writeEnabled = true;
      if (special == kSpecialEwds) writeEnabled = false;
      if (special == kSpecialEral) {
        armed = Op::kEraseAll;
        phase = Phase::kArmed;
        return;
      }
      if (special == kSpecialWral) {
        phase = Phase::kData;
        return;
      }
      phase = Phase::kDone;
      return;
  }
}

SimPin Eeprom93CxxChip::DataOut(SimTime now) const {
  if (!selected) return SimPin::kReleased;
  if (phase == Phase::kRead) {
    if (readBit < 0) return SimPin::kLow;   // the dummy 0
    const int bit = (Word(readWord) >> (facts.wordBits - 1 - readBit)) & 1;
    return bit ? SimPin::kHigh : SimPin::kLow;
  }
  if (showStatus) return cycle.Busy(now) ? SimPin::kLow : SimPin::kHigh;
  return SimPin::kReleased;
}
