#include "ui/bittable.h"

#include "catalogue/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

std::vector<BitRecord> MakeBitTable() {
  std::vector<BitRecord> table;
  for (const DeviceEntry& e : DeviceCatalogue()) {
    if (e.bits == nullptr) continue;
    BitRecord r{e.type, e.name, {}, {}};
    std::copy(std::begin(e.bits->lock), std::end(e.bits->lock), r.lock);
    std::copy(std::begin(e.bits->fuse), std::end(e.bits->fuse), r.fuse);
    table.push_back(r);
  }
  return table;
}

const std::vector<BitRecord>& Table() {
  static const std::vector<BitRecord> table = MakeBitTable();
  return table;
}

constexpr const char* kBitNumbers[8] = {" 0", " 1", " 2", " 3", " 4", " 5", " 6", " 7"};

}  // namespace

std::span<const BitRecord> BitTable() { return Table(); }

const BitRecord* FindBitRecord(int32_t type) {
  for (const BitRecord& r : Table())
    if (r.type == type) return &r;
  return nullptr;
}

bool TypeHasBitBlocks(int32_t type) {
  const DeviceEntry* e = FindDeviceEntry(type);
  return e != nullptr && e->configRegister;
}

const char* BitLabel(const BitGroup& group, int bit) {
  const char* label = group.labels[7 - (bit & 7)];
  return label ? label : kBitNumbers[bit & 7];
}

namespace {

// The trimmed name of a fuse bit, empty for a numbered box.
std::string FuseName(const BitRecord& r, int valueBit) {
  const char* label = r.fuse[3 - valueBit / 8].labels[7 - valueBit % 8];
  if (label == nullptr) return {};
  std::string name = label;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The value bit of a named fuse, -1 when the type has none.
int FuseBit(const BitRecord& r, const char* name) {
  for (int b = 0; b < 32; ++b)
    if (FuseName(r, b) == name) return b;
  return -1;
}

// A clock source as the datasheet's clock options table names it, and
// whether the chip needs a part outside it (crystal, resonator, RC, clock).
struct ClockSource {
  const char* name;
  bool external;
};

constexpr ClockSource kExtClock{"external clock", true};
constexpr ClockSource kExtRc{"external RC oscillator", true};
constexpr ClockSource kExtLowCrystal{"external low-frequency crystal", true};
constexpr ClockSource kExtCrystal{"external crystal or ceramic resonator", true};
constexpr ClockSource kReserved{"reserved", true};

// CKSEL3..0 as the chip reads them (1 unprogrammed), per the clock options
// table of each datasheet; nullptr where we have no table for the type.
const ClockSource* ClockSourceOf(const BitRecord& r, uint32_t fuse, unsigned cksel) {
  static constexpr ClockSource kRc[] = {{"internal RC 1 MHz", false}, {"internal RC 2 MHz", false},
                                        {"internal RC 4 MHz", false}, {"internal RC 8 MHz", false}};
  static constexpr ClockSource kRc8{"calibrated internal RC 8 MHz", false};
  static constexpr ClockSource kRc128k{"internal 128 kHz RC", false};
  if (cksel == 0) return &kExtClock;
  const bool ckopt = FuseBit(r, "CKOPT") >= 0;
  if (ckopt) {  // ATmega8, 8515, 8535, 16, 32, 64, 128 and ATtiny26
    static constexpr ClockSource kPll{"internal PLL", false};
    if (const int pllck = FuseBit(r, "PLLCK"); cksel == 1 && pllck >= 0 && ((fuse >> pllck) & 1)) return &kPll;
    if (cksel <= 4) return &kRc[cksel - 1];
    if (cksel <= 8) return &kExtRc;
    return cksel == 9 ? &kExtLowCrystal : &kExtCrystal;
  }
  switch (r.type) {
    case 0x03002B: {  // ATmega644
      static constexpr ClockSource kLowCrystal{"low-frequency crystal", true};
      static constexpr ClockSource kFullSwing{"full swing crystal oscillator", true};
      static constexpr ClockSource kLowPower{"low power crystal oscillator", true};
      if (cksel == 1) return &kReserved;
      if (cksel == 2) return &kRc8;
      if (cksel == 3) return &kRc128k;
      if (cksel <= 5) return &kLowCrystal;
      return cksel <= 7 ? &kFullSwing : &kLowPower;
    }
    case 0x030025:  // ATmega162
      if (cksel == 2) return &kRc8;
      if (cksel == 1 || cksel == 3) return &kReserved;
      return cksel <= 7 ? &kExtLowCrystal : &kExtCrystal;
    case 0x030026:  // ATmega169
      if (cksel == 2) return &kRc8;
      if (cksel <= 5) return &kReserved;
      return cksel <= 7 ? &kExtLowCrystal : &kExtCrystal;
    case 0x030084: {  // ATtiny2313
      static constexpr ClockSource kTinyRc[] = {{"calibrated internal RC 4 MHz", false},
                                                {"calibrated internal RC 8 MHz", false},
                                                {"internal 128 kHz watchdog oscillator", false}};
      if (cksel >= 8) return &kExtCrystal;
      return cksel % 2 ? &kReserved : &kTinyRc[cksel / 2 - 1];
    }
    default:
      return nullptr;
  }
}

// CKSEL3..0 as the chip reads them; false when the type has no four CKSEL bits.
bool ChipCksel(const BitRecord& r, uint32_t fuse, unsigned& cksel) {
  cksel = 0;
  for (int i = 0; i < 4; ++i) {
    const int b = FuseBit(r, ("CKSEL" + std::to_string(i)).c_str());
    if (b < 0) return false;
    // A 1 in the value is a programmed bit, which the chip reads as 0.
    if (((fuse >> b) & 1) == 0) cksel |= 1u << i;
  }
  return true;
}

std::string CkselText(unsigned cksel) {
  char text[16];
  std::snprintf(text, sizeof text, "CKSEL = %u%u%u%u", (cksel >> 3) & 1, (cksel >> 2) & 1, (cksel >> 1) & 1,
                cksel & 1);
  return text;
}

}  // namespace

std::string FuseMeanings(int32_t type, uint32_t fuse) {
  const BitRecord* r = FindBitRecord(type);
  if (r == nullptr) return {};
  std::string text;
  auto chipBit = [&](int b) { return (fuse >> b) & 1 ? 0u : 1u; };
  if (unsigned cksel = 0; ChipCksel(*r, fuse, cksel)) {
    text += CkselText(cksel);
    if (const ClockSource* source = ClockSourceOf(*r, fuse, cksel)) text += std::string(": ") + source->name;
    text += "\n";
  }
  if (int b = FuseBit(*r, "CKDIV8"); b >= 0)
    text += chipBit(b) == 0 ? "CKDIV8 programmed: the clock is divided by 8\n" : "CKDIV8 unprogrammed: clock not divided\n";
  if (int b = FuseBit(*r, "EESAVE"); b >= 0)
    text += chipBit(b) == 0 ? "EESAVE programmed: a chip erase keeps the EEPROM\n" : "EESAVE unprogrammed: a chip erase clears the EEPROM\n";
  if (!text.empty()) text.pop_back();
  return text;
}

std::string LockoutWarning(int32_t type, uint32_t fuse) {
  const BitRecord* r = FindBitRecord(type);
  if (r == nullptr) return {};
  std::string text;
  auto programmed = [&](int b) { return b >= 0 && ((fuse >> b) & 1) != 0; };
  if (int b = FuseBit(*r, "SPIEN"); b >= 0 && !programmed(b))
    text += "SPIEN unprogrammed: serial programming is disabled\n";
  if (programmed(FuseBit(*r, "RSTDISBL")))
    text += "RSTDISBL programmed: the reset pin is disabled, serial programming stops working\n";
  if (programmed(FuseBit(*r, "DWEN")))
    text += "DWEN programmed: debugWIRE takes the reset pin, serial programming stops working\n";
  // A chip set to a clock it does not get stops answering until it gets one.
  if (unsigned cksel = 0; ChipCksel(*r, fuse, cksel))
    if (const ClockSource* source = ClockSourceOf(*r, fuse, cksel); source && source->external)
      text += CkselText(cksel) + " (" + source->name + "): without it the chip stops answering\n";
  if (text.empty()) return text;
  return "Warning: these bits lock the chip out of serial programming\n" + text.substr(0, text.size() - 1);
}

uint8_t ChipByteMask(int32_t type, bool lock, int group) {
  const int family = GetFamily(type);
  const bool pic = family == kFamilyPic16xx || family == kFamilyPic168xx || family == kFamilyPic125xx;
  if (!pic || !lock) return 0xFF;
  return group == 3 ? 0xFF : group == 2 ? 0x3F : 0x00;
}

bool ChipBitsInverted(int32_t type) { return GetFamily(type) != kFamilySpiFlash; }

uint8_t ChipByteOf(int32_t type, bool lock, int group, unsigned boxes) {
  return (ChipBitsInverted(type) ? ~boxes : boxes) & ChipByteMask(type, lock, group);
}
