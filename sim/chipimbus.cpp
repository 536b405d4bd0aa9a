#include "sim/chipimbus.h"

#include <array>
#include <strings.h>

#include "sim/simchipregistry.h"

namespace {

// clang-format off
constexpr std::array kIMBusChips = {
    //              part       word  base  bytes status ident  cycle µs
    IMBusChipFacts{"MDA2062",     8,  128,  128,    14, 0x80, 10000},
    IMBusChipFacts{"NVM3060",    16,    0,  512,   526, 0x80, 10000},
};
// clang-format on

int cycleOverrideUs = -1;
int failingWrites = 0;

constexpr int kIdentBits = 8;
constexpr uint8_t kSetAddress = 0, kRead = 1;  // 3: write

}  // namespace

std::span<const IMBusChipFacts> IMBusChipTable() { return kIMBusChips; }

const IMBusChipFacts* FindIMBusChip(const std::string& part) {
  for (const IMBusChipFacts& f : kIMBusChips)
    if (strcasecmp(f.part, part.c_str()) == 0) return &f;
  return nullptr;
}

void SetIMBusWriteCycleOverrideUs(int us) { cycleOverrideUs = us; }
void SetIMBusFailingWrites(int n) { failingWrites = n < 0 ? 0 : n; }

IMBusEepromChip::IMBusEepromChip(const SimChipContext& context, const IMBusChipFacts& f)
    : SimChip(context), facts(f), array(AddMemory("data", static_cast<size_t>(f.arrayBytes))) {}

void IMBusEepromChip::PowerUp(SimTime) {
  cycle.Stop();
  addressRegister = 0;
  phase = Phase::kIdle;
  shift = 0;
  bits = 0;
  outBit = -1;
}

SimPin IMBusEepromChip::DataOut(SimTime) const {
  if (outBit < 0 || outBit >= facts.frameBits) return SimPin::kReleased;
  return (outWord >> outBit) & 1 ? SimPin::kReleased : SimPin::kLow;
}

uint32_t IMBusEepromChip::ReadWord(SimTime now) const {
  const bool busy = cycle.Busy(now);
  if (addressRegister == facts.statusAddress) return busy ? kBusyBit : 0;
  const int offset = addressRegister - facts.arrayBase;
  if (offset < 0 || offset >= facts.arrayBytes || busy) return WordMask();   // nobody drives
  return array.Read(static_cast<size_t>(offset));
}

void IMBusEepromChip::WriteWord(uint32_t word, SimTime now) {
  if (cycle.Busy(now)) return;
  const int offset = addressRegister - facts.arrayBase;
  if (offset < 0 || offset >= facts.arrayBytes) return;
  const size_t at = static_cast<size_t>(offset);
  const int cycleUs = cycleOverrideUs >= 0 ? cycleOverrideUs : facts.writeCycleUs;
  if (word == WordMask()) {
    array.Write(at, 0xFF);
  } else if (failingWrites > 0) {
    --failingWrites;
  } else {
    array.Write(at, static_cast<uint8_t>(array.Read(at) & word));
  }
  cycle.Start(now, cycleUs);
}

void IMBusEepromChip::IdentEnded(SimTime now) {
  phase = Phase::kIdle;
  if (bits != kIdentBits) return;   // the pulse that ends a frame, or a broken identifier
  const uint8_t id = static_cast<uint8_t>(shift);
  if ((id & 0xFC) != facts.identBase || (id & 0x03) == 2) {
    phase = Phase::kIgnore;
    return;
  }
  const uint8_t n = id & 0x03;
  function = n == kSetAddress ? Function::kAddress : n == kRead ? Function::kRead : Function::kWrite;
  phase = Phase::kWord;
  shift = 0;
  bits = 0;
  if (function == Function::kRead) {
    outWord = ReadWord(now);
    outBit = -1;
  }
}

void IMBusEepromChip::FrameEnded(SimTime now) {
  outBit = -1;
  if (phase != Phase::kWord || function == Function::kRead || bits != facts.frameBits) return;
  if (function == Function::kAddress)
    addressRegister = static_cast<int>(shift);
  else
    WriteWord(shift, now);
}

void IMBusEepromChip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  if (before.reset && !in.reset) {
    FrameEnded(now);
    phase = Phase::kIdent;
    shift = 0;
    bits = 0;
  }
  if (!before.reset && in.reset && phase == Phase::kIdent) IdentEnded(now);
  if (!before.clock && in.clock) {
    const bool taking = phase == Phase::kIdent || (phase == Phase::kWord && function != Function::kRead);
    if (taking) {
      if (bits < 32 && in.data) shift |= 1u << bits;
      if (bits <= 32) ++bits;
    }
  }
  if (before.clock && !in.clock && phase == Phase::kWord && function == Function::kRead) ++outBit;
}

void RegisterIMBusChips(SimChipRegistry& registry) {
  for (const IMBusChipFacts& f : kIMBusChips)
    registry.Add(f.part, [&f](const SimChipContext& c) { return std::make_unique<IMBusEepromChip>(c, f); });
}
