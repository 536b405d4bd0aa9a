#include <memory>

#include "sim/chipspi.h"
#include "sim/simchipregistry.h"

namespace {

// Instruction codes with bit 3 (address bit 8 or don't-care) cleared.
constexpr uint8_t kWrsr = 0x01;
constexpr uint8_t kWrite = 0x02;
constexpr uint8_t kRead = 0x03;
constexpr uint8_t kWrdi = 0x04;
constexpr uint8_t kRdsr = 0x05;
constexpr uint8_t kWren = 0x06;

}  // namespace

SpiEepromChip::SpiEepromChip(const SimChipContext& context, const SpiChipFacts& chipFacts)
    : SimChip(context),
      facts(chipFacts),
      array(AddMemory("data", static_cast<size_t>(chipFacts.sizeBytes))),
      status(AddMemory("status", 1)) {
  // Shipped without block protection; a stored status replaces this.
  status.Write(0, 0x00);
  page.assign(static_cast<size_t>(facts.pageBytes), -1);
}

void SpiEepromChip::PowerUp(SimTime) {
  writeEnable = false;
  writeCycle.Stop();
  phase = Phase::kIgnore;
  driving = false;
  pendingStatus = -1;
  loaded = 0;
  edges.PowerUp();
}

void SpiEepromChip::PowerDown(SimTime) {
  writeEnable = false;
  driving = false;
}

SimPin SpiEepromChip::DataOut(SimTime) const {
  if (!driving) return SimPin::kReleased;
  return outLevel ? SimPin::kHigh : SimPin::kLow;
}

void SpiEepromChip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  edges.Run(*this, in, before, now);
}

void SpiEepromChip::Select() {
  phase = Phase::kInstruction;
  bits = 0;
  shift = 0;
  driving = false;
  outBit = 8;
  loaded = 0;
  pendingStatus = -1;
}

void SpiEepromChip::Deselect(SimTime now) {
  driving = false;
  const bool wholeBytes = bits % 8 == 0;
  const bool busy = writeCycle.Busy(now);
  if (phase == Phase::kDone && !busy) {
    if (opcode == kWren && bits == 8) writeEnable = true;
    if (opcode == kWrdi && bits == 8) writeEnable = false;
    if (opcode == kWrsr && bits == 16 && writeEnable && pendingStatus >= 0) {
      const uint8_t keep = status.Read(0) & static_cast<uint8_t>(~facts.statusNonvolatile);
      status.Write(0, keep | (static_cast<uint8_t>(pendingStatus) & facts.statusNonvolatile));
      lastWriteBytes = 0;
      StartWriteCycle(now);
    }
  }
  if (phase == Phase::kWriteData && wholeBytes && loaded > 0 && !busy && writeEnable &&
      !Protected(pageBase)) {
    for (size_t i = 0; i < page.size(); ++i)
      if (page[i] >= 0) array.Write(static_cast<size_t>(pageBase) + i, static_cast<uint8_t>(page[i]));
    lastWriteBytes = loaded;
    StartWriteCycle(now);
  }
  phase = Phase::kIgnore;
  pendingStatus = -1;
  loaded = 0;
}

void SpiEepromChip::StartWriteCycle(SimTime now) {
  writeEnable = false;
  ++writeCycles;
  writeCycle.Start(now, SpiWriteCycleUs(facts));
}

uint8_t SpiEepromChip::Status(SimTime now) const {
  uint8_t s = status.Read(0) & facts.statusNonvolatile;
  if (writeEnable) s |= kSpiStatusWel;
  // The latch reads set until the cycle that clears it has finished.
  if (writeCycle.Busy(now)) s |= kSpiStatusBusy | kSpiStatusWel;
  return s;
}

bool SpiEepromChip::Protected(int a) const {
  const int size = facts.sizeBytes;
  switch ((status.Read(0) & kSpiStatusBp) >> 2) {
    case 1: return a >= size - size / 4;   // upper quarter
    case 2: return a >= size / 2;          // upper half
    case 3: return true;
    default: return false;
  }
}

void SpiEepromChip::ClockRose(bool bit, SimTime now) {
  ++bits;
  shift = static_cast<uint8_t>((shift << 1) | (bit ? 1 : 0));
  if (bits % 8 != 0) return;
  const uint8_t byte = shift;
  switch (phase) {
    case Phase::kInstruction:
      InstructionComplete(byte, now);
      break;
    case Phase::kAddress:
      address = (address << 8) | byte;
      if (--addressLeft == 0) AddressComplete();
      break;
    case Phase::kWriteData:
      page[static_cast<size_t>(pageOffset)] = byte;
      pageOffset = (pageOffset + 1) % facts.pageBytes;   // the page buffer wraps
      ++loaded;
      break;
    case Phase::kStatusIn:
      pendingStatus = byte;
      phase = Phase::kDone;
      break;
    case Phase::kDone:
      phase = Phase::kIgnore;   // too many bytes: not executed
      break;
    default:
      break;
  }
}

void SpiEepromChip::InstructionComplete(uint8_t byte, SimTime now) {
  phase = Phase::kIgnore;
  if (byte & 0xF0) return;
  opcode = byte & 0x07;
  a8 = facts.a8InInstruction ? (byte >> 3) & 1 : 0;
  // A write cycle leaves only the status readable.
  if (writeCycle.Busy(now) && opcode != kRdsr) return;
  switch (opcode) {
    case kWren:
    case kWrdi:
      phase = Phase::kDone;
      break;
    case kRdsr:
      send = Send::kStatus;
      outBit = 8;
      phase = Phase::kSend;
      break;
    case kWrsr:
      if (writeEnable) phase = Phase::kStatusIn;
      break;
    case kRead:
    case kWrite:
      if (opcode == kWrite && !writeEnable) break;
      address = 0;
      addressLeft = facts.addressBytes;
      phase = Phase::kAddress;
      break;
    default:
      break;
  }
}

void SpiEepromChip::AddressComplete() {
  const int full = ((a8 << 8) | address) & (facts.sizeBytes - 1);
  if (opcode == kRead) {
    pointer = full;
    send = Send::kArray;
    outBit = 8;
    phase = Phase::kSend;
    return;
  }
  pageBase = full & ~(facts.pageBytes - 1);
  pageOffset = full & (facts.pageBytes - 1);
  page.assign(page.size(), -1);
  loaded = 0;
  phase = Phase::kWriteData;
}

void SpiEepromChip::ClockFell(SimTime now) {
  if (phase != Phase::kSend) return;
  if (outBit == 8) {
    if (send == Send::kStatus) {
      outByte = Status(now);
    } else {
      outByte = array.Read(static_cast<size_t>(pointer));
      pointer = (pointer + 1) % facts.sizeBytes;   // rolls over to address 0
    }
    outBit = 0;
  }
  outLevel = (outByte >> (7 - outBit)) & 1;
  ++outBit;
  driving = true;
}

void RegisterSpiChips(SimChipRegistry& registry) {
  for (const SpiChipFacts& f : SpiChipTable()) {
    const SpiChipFacts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) {
      return std::make_unique<SpiEepromChip>(c, *facts);
    });
  }
}
