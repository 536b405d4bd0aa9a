#include "sim/chipspifacts.h"

#include "sim/simchip.h"

#include <array>
#include <strings.h>

namespace {

constexpr uint8_t kSmallNv = kSpiStatusBp;                   // no WPEN on the 1-byte-address parts
constexpr uint8_t kBigNv = kSpiStatusBp | kSpiStatusWpen;

// Write cycles: typical, then the maximum of the slowest maker's part the
// name covers (5 ms for the Microchip 25LC and the 95640, 10 ms for the
// generic 25xxx names).
// clang-format off
constexpr std::array kSpiChips = {
    //           part           size  page addr  A8     status    tWC µs   max
    SpiChipFacts{"25010",         128,   8,  1, false, kSmallNv,  5000, 10000, "A8 bit of the instruction is don't-care"},
    SpiChipFacts{"25020",         256,   8,  1, false, kSmallNv,  5000, 10000, "A8 bit of the instruction is don't-care"},
    SpiChipFacts{"25040",         512,   8,  1, true,  kSmallNv,  5000, 10000, "address bit 8 in bit 3 of READ and WRITE"},
    SpiChipFacts{"25080",        1024,  32,  2, false, kBigNv,    5000, 10000, ""},
    SpiChipFacts{"25160",        2048,  32,  2, false, kBigNv,    5000, 10000, ""},
    SpiChipFacts{"25320",        4096,  32,  2, false, kBigNv,    5000, 10000, ""},
    SpiChipFacts{"25640",        8192,  32,  2, false, kBigNv,    5000, 10000, ""},
    SpiChipFacts{"2564X/95640",  8192,  32,  2, false, kBigNv,    5000, 10000, "as the catalogue names it"},
    SpiChipFacts{"95640",        8192,  32,  2, false, kBigNv,    5000,  5000, ""},
    SpiChipFacts{"25128",       16384,  64,  2, false, kBigNv,    5000, 10000, ""},
    SpiChipFacts{"25256",       32768,  64,  2, false, kBigNv,    5000, 10000, ""},
    SpiChipFacts{"25LC010A",      128,  16,  1, false, kSmallNv,  5000,  5000, ""},
    SpiChipFacts{"25LC020A",      256,  16,  1, false, kSmallNv,  5000,  5000, ""},
    SpiChipFacts{"25LC040A",      512,  16,  1, true,  kSmallNv,  5000,  5000, "address bit 8 in bit 3 of READ and WRITE"},
    SpiChipFacts{"25LC080A",     1024,  16,  2, false, kBigNv,    5000,  5000, "16-byte page"},
    SpiChipFacts{"25LC160A",     2048,  16,  2, false, kBigNv,    5000,  5000, "16-byte page"},
    SpiChipFacts{"25LC320A",     4096,  32,  2, false, kBigNv,    5000,  5000, ""},
    SpiChipFacts{"25LC640A",     8192,  32,  2, false, kBigNv,    5000,  5000, ""},
    SpiChipFacts{"25LC128",     16384,  64,  2, false, kBigNv,    5000,  5000, ""},
    SpiChipFacts{"25LC256",     32768,  64,  2, false, kBigNv,    5000,  5000, ""},
};
// clang-format on

int writeCycleOverrideUs = -1;

}  // namespace

std::span<const SpiChipFacts> SpiChipTable() { return kSpiChips; }

const SpiChipFacts* FindSpiChip(const std::string& part) {
  for (const SpiChipFacts& f : kSpiChips)
    if (strcasecmp(f.part, part.c_str()) == 0) return &f;
  return nullptr;
}

void SetSpiWriteCycleOverrideUs(int us) { writeCycleOverrideUs = us; }

int SpiWriteCycleUs(const SpiChipFacts& facts) {
  return writeCycleOverrideUs >= 0 ? writeCycleOverrideUs : SimBusyUs(facts.writeCycleUs, facts.writeCycleMaxUs);
}
