#include "sim/simchip.h"

#include <algorithm>

#include "sim/simchipfile.h"

void SimMemory::Fill(uint8_t value) {
  for (uint8_t& b : bytes) {
    if (b != value) dirty = true;
    b = value;
  }
}

void SimMemory::Assign(const std::vector<uint8_t>& content) {
  size_t n = std::min(content.size(), bytes.size());
  std::copy(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin());
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), 0xFF);
}

namespace {
SimBusyTimes busyTimes = SimBusyTimes::kMaximum;
}  // namespace

void SetSimBusyTimes(SimBusyTimes times) { busyTimes = times; }
SimBusyTimes GetSimBusyTimes() { return busyTimes; }
int SimBusyUs(int typicalUs, int maximumUs) {
  return busyTimes == SimBusyTimes::kTypical ? typicalUs : maximumUs;
}

static const SimClock& RealClock() {
  static const SimClock clock;
  return clock;
}

SimChip::SimChip(const SimChipContext& context)
    : part(context.part), clock(context.clock ? context.clock : &RealClock()) {}

SimChip::~SimChip() = default;

SimMemory& SimChip::AddMemory(const std::string& name, size_t size) {
  if (SimMemory* m = FindMemory(name)) return *m;
  memories.push_back(std::make_unique<SimMemory>(name, size));
  return *memories.back();
}

std::vector<SimMemory*> SimChip::Memories() {
  std::vector<SimMemory*> out;
  for (auto& m : memories) out.push_back(m.get());
  return out;
}

SimMemory* SimChip::FindMemory(const std::string& name) {
  for (auto& m : memories)
    if (m->Name() == name) return m.get();
  return nullptr;
}

void SimChip::LoadFrom(const SimChipFile& file) {
  std::vector<uint8_t> bytes;
  for (auto& m : memories) {
    if (file.Get(part, m->Name(), bytes)) m->Assign(bytes);
    m->ClearDirty();
  }
}

void SimChip::StoreTo(SimChipFile& file) const {
  for (const auto& m : memories) file.Put(part, m->Name(), m->Bytes());
}

bool SimChip::AnyDirty() const {
  return std::any_of(memories.begin(), memories.end(), [](const auto& m) { return m->Dirty(); });
}

void SimChip::ClearDirty() {
  for (auto& m : memories) m->ClearDirty();
}
