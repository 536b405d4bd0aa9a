#include <array>
#include <strings.h>

#include "sim/chipavr.h"

namespace {

using K = AvrChipKind;

// Fuse defaults as shipped. Busy times: typical at 5 V, then the maximum
// over the supply range the part covers. The classic parts' serial
// programming wait delays grow as the supply falls (the 3.2 V column of
// their wait-delay tables); the ATmegas' "minimum wait delay" tables hold
// for every supply.
// clang-format off
constexpr std::array kAvrChips = {
    //          part        sig1  sig2   flash  eeprom page kind           echo  poll  fuses  fuse default          fuse bits present     calibration bytes        flash  eeprom  erase  fuse
    AvrChipFacts{"AT90S1200", 0x90, 0x01,   1024,    64,   0, K::kClassic,     false, false, 0, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {4000, 4000, 20000, 4000}, {9000, 9000, 20000, 9000}},
    AvrChipFacts{"AT90S2313", 0x91, 0x01,   2048,   128,   0, K::kClassic,     true,  true,  0, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {4000, 4000, 9000, 4000}, {9000, 9000, 20000, 9000}},
    AvrChipFacts{"AT90S4433", 0x92, 0x03,   4096,   256,   0, K::kClassicFuseByte, true, true, 1, {0xDA, 0xFF, 0xFF}, {0x3F, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {4000, 4000, 9000, 4000}, {9000, 9000, 20000, 9000}},
    AvrChipFacts{"AT90S8515", 0x93, 0x01,   8192,   512,   0, K::kClassic,     true,  true,  0, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {4000, 4000, 9000, 4000}, {9000, 9000, 20000, 9000}},
    AvrChipFacts{"AT90S8535", 0x93, 0x03,   8192,   512,   0, K::kClassicFuse, true,  true,  1, {0xDF, 0xFF, 0xFF}, {0x21, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF}, {4000, 4000, 9000, 4000}, {9000, 9000, 20000, 9000}},
    AvrChipFacts{"ATmega8",   0x93, 0x07,   8192,   512,  64, K::kMega,        true,  true,  2, {0xE1, 0xD9, 0xFF}, {0xFF, 0xFF, 0x00}, {0xA7, 0xA3, 0x9E, 0x98}, {4500, 9000, 9000, 4500}, {4500, 9000, 9000, 4500}},
    AvrChipFacts{"ATmega16",  0x94, 0x03,  16384,   512, 128, K::kMega,        true,  true,  2, {0xE1, 0x99, 0xFF}, {0xFF, 0xFF, 0x00}, {0xAA, 0xA6, 0xA1, 0x9C}, {4500, 9000, 9000, 4500}, {4500, 9000, 9000, 4500}},
    AvrChipFacts{"ATmega32",  0x95, 0x02,  32768,  1024, 128, K::kMega,        true,  true,  2, {0xE1, 0x99, 0xFF}, {0xFF, 0xFF, 0x00}, {0xAB, 0xA7, 0xA2, 0x9D}, {4500, 9000, 9000, 4500}, {4500, 9000, 9000, 4500}},
    AvrChipFacts{"ATmega128", 0x97, 0x02, 131072,  4096, 256, K::kMega,        true,  true,  3, {0xE1, 0x99, 0xFD}, {0xFF, 0xFF, 0x03}, {0xAC, 0xA8, 0xA3, 0x9F}, {5000, 10000, 10000, 5000}, {5000, 10000, 10000, 5000}},
};
// clang-format on

}  // namespace

std::span<const AvrChipFacts> AvrChipTable() { return kAvrChips; }

const AvrChipFacts* FindAvrChip(const std::string& part) {
  for (const AvrChipFacts& f : kAvrChips)
    if (strcasecmp(f.part, part.c_str()) == 0) return &f;
  return nullptr;
}
