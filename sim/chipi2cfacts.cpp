#include "sim/chipi2cfacts.h"

#include "sim/simchip.h"

#include <array>
#include <strings.h>

namespace {

using K = I2CChipKind;

// Write cycles: typical, then the maximum of the slowest maker's part at
// the lowest supply the part name covers (10 ms for the 24Cxx).
// clang-format off
constexpr std::array kI2CChips = {
    //           part            size  page addr fixed bank  pins  tWR µs   max  kind                  bank wrap
    I2CChipFacts{"24C01",         128,   8,  1, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, "A2-A0 decoded"},
    I2CChipFacts{"24C01-ANY",     128,   8,  1, 0xF0, 0x00, 0x00,  5000, 10000, K::kPlain,           false, "no address pins: answers at all eight device addresses"},
    I2CChipFacts{"24C01-B",       128,   4,  0, 0xF0, 0x00, 0x00, 10000, 10000, K::kNoDeviceAddress, false, "no device address"},
    I2CChipFacts{"24C02",         256,   8,  1, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, "A2-A0 decoded"},
    I2CChipFacts{"24C04",         512,  16,  1, 0xF0, 0x02, 0x0C,  5000, 10000, K::kPlain,           false, "P0 in the device address"},
    I2CChipFacts{"24C04-BANKWRAP", 512, 16,  1, 0xF0, 0x02, 0x0C,  5000, 10000, K::kPlain,           true,  "two-block part whose counter wraps in its block"},
    I2CChipFacts{"24C08",        1024,  16,  1, 0xF0, 0x06, 0x08,  5000, 10000, K::kPlain,           false, "P1-P0 in the device address"},
    I2CChipFacts{"24C16",        2048,  16,  1, 0xF0, 0x0E, 0x00,  5000, 10000, K::kPlain,           false, "P2-P0 in the device address"},
    I2CChipFacts{"24E16",        2048,  16,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, "two address bytes"},
    I2CChipFacts{"24C32",        4096,  32,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, ""},
    I2CChipFacts{"24C64",        8192,  32,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, ""},
    I2CChipFacts{"24C65",        8192,  64,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kConfigRegister,  false, "security and high-endurance blocks of 512 bytes"},
    I2CChipFacts{"24C128",      16384,  64,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, ""},
    I2CChipFacts{"24C256",      32768,  64,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, ""},
    I2CChipFacts{"24C512",      65536, 128,  2, 0xF0, 0x00, 0x0E,  5000, 10000, K::kPlain,           false, ""},
    I2CChipFacts{"24C325",       4096,  32,  1, 0x00, 0x1E, 0xE0, 10000, 10000, K::kBlockLock,       false, "S2-S0 pins, A11-A8 in the device address"},
    I2CChipFacts{"24C645",       8192,  32,  1, 0x00, 0x3E, 0xC0, 10000, 10000, K::kBlockLock,       false, "S1-S0 pins, A12-A8 in the device address"},
    I2CChipFacts{"AT17LV65",     8192,  64,  2, 0xF0, 0x00, 0x0E,  5000,  5000, K::kLsbFirstData,    false, ""},
    I2CChipFacts{"AT17LV128",   16384,  64,  2, 0xF0, 0x00, 0x0E,  5000,  5000, K::kLsbFirstData,    false, ""},
    I2CChipFacts{"AT17LV256",   32768,  64,  2, 0xF0, 0x00, 0x0E,  5000,  5000, K::kLsbFirstData,    false, ""},
    I2CChipFacts{"AT17LV512",   65536, 128,  3, 0xF0, 0x00, 0x0E,  5000,  5000, K::kLsbFirstData,    false, ""},
    I2CChipFacts{"AT17LV010",  131072, 128,  3, 0xF0, 0x00, 0x0E,  5000,  5000, K::kLsbFirstData,    false, ""},
};
// clang-format on

int writeCycleOverrideUs = -1;

}  // namespace

std::span<const I2CChipFacts> I2CChipTable() { return kI2CChips; }

const I2CChipFacts* FindI2CChip(const std::string& part) {
  for (const I2CChipFacts& f : kI2CChips)
    if (strcasecmp(f.part, part.c_str()) == 0) return &f;
  return nullptr;
}

void SetI2CWriteCycleOverrideUs(int us) { writeCycleOverrideUs = us; }

int I2CWriteCycleUs(const I2CChipFacts& facts) {
  return writeCycleOverrideUs >= 0 ? writeCycleOverrideUs : SimBusyUs(facts.writeCycleUs, facts.writeCycleMaxUs);
}
