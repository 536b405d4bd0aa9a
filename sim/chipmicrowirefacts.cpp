#include <array>
#include <memory>
#include <strings.h>

#include "sim/chipmicrowire.h"
#include "sim/simchipregistry.h"

namespace {

using K = MicrowireChipKind;

// Part names: "93Cx6" has ORG tied high (16-bit words), "93Cx6-X8" ORG tied
// low (bytes). A 93C46 and a 93C46-X8 keep separate memories in the chip file.
// Busy times, typical then maximum: a word write takes up to 10 ms on the
// slowest 93Cx6 at a low supply; ERAL and WRAL 15 ms at 4.5 V, taken twice
// for low supplies. The NOVRAM store, 5 ms typical and 10 ms at most.
// clang-format off
constexpr std::array kMicrowireChips = {
    //                 part        kind        words bits addr  tWP/tSTO  max   ERAL/WRAL max
    MicrowireChipFacts{"93C06",    K::kEeprom,   16, 16,  6,   5000, 10000, 15000, 30000, "A5-A4 not decoded"},
    MicrowireChipFacts{"93C06-X8", K::kEeprom,   32,  8,  7,   5000, 10000, 15000, 30000, "A6-A5 not decoded"},
    MicrowireChipFacts{"93C46",    K::kEeprom,   64, 16,  6,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C46-X8", K::kEeprom,  128,  8,  7,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C56",    K::kEeprom,  128, 16,  8,   5000, 10000, 15000, 30000, "A7 not decoded"},
    MicrowireChipFacts{"93C56-X8", K::kEeprom,  256,  8,  9,   5000, 10000, 15000, 30000, "A8 not decoded"},
    MicrowireChipFacts{"93C57",    K::kEeprom,  128, 16,  7,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C57-X8", K::kEeprom,  256,  8,  8,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C66",    K::kEeprom,  256, 16,  8,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C66-X8", K::kEeprom,  512,  8,  9,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C76",    K::kEeprom,  512, 16, 10,   5000, 10000, 15000, 30000, "A9 not decoded"},
    MicrowireChipFacts{"93C76-X8", K::kEeprom, 1024,  8, 11,   5000, 10000, 15000, 30000, "A10 not decoded"},
    MicrowireChipFacts{"93C86",    K::kEeprom, 1024, 16, 10,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"93C86-X8", K::kEeprom, 2048,  8, 11,   5000, 10000, 15000, 30000, ""},
    MicrowireChipFacts{"X2444",    K::kNovram,   16, 16,  4,   5000, 10000,     0,     0, "16 x 16 RAM over EEPROM"},
    MicrowireChipFacts{"X2445",    K::kNovram,   16, 16,  4,   5000, 10000,     0,     0, "16 x 16 RAM over EEPROM"},
    MicrowireChipFacts{"S2430",    K::kNovram,    8,  8,  4,   5000, 10000,     0,     0, "8 x 8 RAM over EEPROM; byte n at address 2n, A0 not decoded"},
};
// clang-format on

int busyOverrideUs = -1;

}  // namespace

std::span<const MicrowireChipFacts> MicrowireChipTable() { return kMicrowireChips; }

const MicrowireChipFacts* FindMicrowireChip(const std::string& part) {
  for (const MicrowireChipFacts& f : kMicrowireChips)
    if (strcasecmp(f.part, part.c_str()) == 0) return &f;
  return nullptr;
}

void SetMicrowireBusyOverrideUs(int us) { busyOverrideUs = us; }

int MicrowireBusyUs(int typicalUs, int maximumUs) {
  return busyOverrideUs >= 0 ? busyOverrideUs : SimBusyUs(typicalUs, maximumUs);
}

MicrowireChip::MicrowireChip(const SimChipContext& context, const MicrowireChipFacts& f)
    : SimChip(context),
      facts(f),
      array(AddMemory("data", static_cast<size_t>(f.words * f.wordBits / 8))) {}

void MicrowireChip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  Complete(now);
  const bool wasSelected = selected;
  if (in.reset != selected) {
    selected = in.reset;
    if (selected)
      Selected(now);
    else
      Deselected(now);
  }
  // Only a chip already selected sees the clock.
  if (wasSelected && selected && in.clock && !before.clock) ClockRose(in.data, now);
}

void RegisterMicrowireChips(SimChipRegistry& registry) {
  for (const MicrowireChipFacts& f : kMicrowireChips) {
    const MicrowireChipFacts* facts = &f;
    registry.Add(f.part, [facts](const SimChipContext& c) -> std::unique_ptr<SimChip> {
      if (facts->kind == MicrowireChipKind::kNovram) return std::make_unique<NovramChip>(c, *facts);
      return std::make_unique<Eeprom93CxxChip>(c, *facts);
    });
  }
}
