#include "sim/chipsde2506.h"

#include "sim/simchipregistry.h"

namespace {
int cycleOverrideUs = -1;

int CycleUs(int datasheetUs) { return cycleOverrideUs >= 0 ? cycleOverrideUs : datasheetUs; }

constexpr int kMaxCommandBits = 16;
}  // namespace

void SetSde2506CycleOverrideUs(int us) { cycleOverrideUs = us; }

Sde2506Chip::Sde2506Chip(const SimChipContext& context)
    : SimChip(context), array(AddMemory("data", kBytes)) {}

void Sde2506Chip::PowerUp(SimTime) {
  cycle.Stop();
  shift = 0;
  bits = 0;
  pending = Pending::kNone;
  latched = false;
  erased = false;
  outBit = -1;
}

SimPin Sde2506Chip::DataOut(SimTime) const {
  if (outBit < 0) return SimPin::kReleased;
  return (outByte >> outBit) & 1 ? SimPin::kReleased : SimPin::kLow;
}

void Sde2506Chip::Decode(SimTime now) {
  pending = Pending::kNone;
  if (cycle.Busy(now)) return;
  if (bits == 8 && !(shift & 0x80)) {
    readAddress = static_cast<int>(shift & 0x7F);
    pending = Pending::kRead;
    latched = erased = false;
  } else if (bits == 16 && (shift & 0x8000)) {
    latchData = static_cast<uint8_t>(shift & 0xFF);
    latchAddress = static_cast<int>((shift >> 8) & 0x7F);
    latched = true;
    erased = false;
    pending = Pending::kErase;
  } else if (bits == 0 && latched && erased) {
    pending = Pending::kWrite;
  } else if (bits != 0) {
    latched = erased = false;
  }
}

void Sde2506Chip::ClockFell(bool data, bool selected, SimTime now) {
  if (!selected) {
    if (bits < kMaxCommandBits && data) shift |= 1u << bits;
    if (bits <= kMaxCommandBits) ++bits;   // one too many spoils the command
    return;
  }
  if (outBit >= 0) {
    outBit = outBit + 1 < 8 ? outBit + 1 : -1;
    return;
  }
  switch (pending) {
    case Pending::kRead:
      outByte = array.Read(static_cast<size_t>(readAddress));
      outBit = 0;
      break;
    case Pending::kErase:
      array.Write(static_cast<size_t>(latchAddress), 0xFF);
      cycle.Start(now, CycleUs(kEraseCycleUs));
      erased = true;
      break;
    case Pending::kWrite:
      array.Write(static_cast<size_t>(latchAddress),
                  static_cast<uint8_t>(array.Read(static_cast<size_t>(latchAddress)) & latchData));
      cycle.Start(now, CycleUs(kWriteCycleUs));
      latched = erased = false;
      break;
    case Pending::kNone:
      break;
  }
  pending = Pending::kNone;
}

void Sde2506Chip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  if (before.reset && !in.reset) {
    // CE low: the output stops and a new command begins.
    outBit = -1;
    pending = Pending::kNone;
    shift = 0;
    bits = 0;
  }
  if (!before.reset && in.reset) Decode(now);
  if (before.clock && !in.clock) ClockFell(in.data, in.reset, now);
}

void RegisterSde2506Chips(SimChipRegistry& registry) {
  registry.Add({"SDE2506"}, [](const SimChipContext& c) { return std::make_unique<Sde2506Chip>(c); });
}
