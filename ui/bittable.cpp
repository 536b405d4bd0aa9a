#include "ui/bittable.h"

#include "catalogue/catalogue.h"

#include <array>
#include <cstdio>
#include <initializer_list>

namespace {

struct Bit {
  int bit;
  const char* label;
};

// A byte group from its mask and its named bits; a named bit outside the
// mask is shown but cannot be changed.
constexpr BitGroup G(uint8_t mask, std::initializer_list<Bit> bits) {
  BitGroup g;
  g.mask = mask;
  for (const Bit& b : bits) g.labels[7 - b.bit] = b.label;
  return g;
}

constexpr BitGroup kNone{};

// --- AVR -------------------------------------------------------------------
constexpr BitGroup kAvrLock = G(0x06, {{2, "Lock2 "}, {1, "Lock1 "}});
constexpr BitGroup kTinyLock = G(0x03, {{1, "Lock2 "}, {0, "Lock1 "}});
constexpr BitGroup kMegaLock = G(0x3F, {{5, "BootLock12 "}, {4, "BootLock11 "}, {3, "BootLock02 "},
                                        {2, "BootLock01 "}, {1, "Lock2 "}, {0, "Lock1 "}});

constexpr BitGroup kFstrt = G(0x01, {{0, "FSTRT "}});
constexpr BitGroup kRcen = G(0x01, {{0, "RCEN "}});
constexpr BitGroup kS2333Fuse = G(0x1F, {{5, "SPIEN "}, {4, "BODLEVEL "}, {3, "BODEN "},
                                         {2, "CKSEL2 "}, {1, "CKSEL1 "}, {0, "CKSEL0 "}});
constexpr BitGroup kTiny12Fuse = G(0xCF, {{7, "BODLEVEL "}, {6, "BODEN "}, {5, "SPIEN "},
                                          {4, "RSTDISBL "}, {3, "CKSEL3 "}, {2, "CKSEL2 "},
                                          {1, "CKSEL1 "}, {0, "CKSEL0 "}});
constexpr BitGroup kTiny15Fuse = G(0xC3, {{7, "BODLEVEL "}, {6, "BODEN "}, {5, "SPIEN "},
                                          {4, "RSTDISBL "}, {1, "CKSEL1 "}, {0, "CKSEL0 "}});
constexpr BitGroup kTiny26High = G(0x07, {{4, "RSTDISBL "}, {3, "SPIEN "}, {2, "EESAVE "},
                                          {1, "BODLEVEL "}, {0, "BODEN "}});
constexpr BitGroup kTiny26Low = G(0xFF, {{7, "PLLCK "}, {6, "CKOPT "}, {5, "SUT1 "}, {4, "SUT0 "},
                                         {3, "CKSEL3 "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                         {0, "CKSEL0 "}});
constexpr BitGroup kTiny2313Ext = G(0x01, {{0, "SPMEN "}});
constexpr BitGroup kTiny2313High = G(0xDE, {{7, "DWEN "}, {6, "EESAVE "}, {5, "SPIEN "},
                                            {4, "WDTON  "}, {3, "BODLEVEL2 "}, {2, "BODLEVEL1 "},
                                            {1, "BODLEVEL0 "}, {0, "RSTDISBL "}});
constexpr BitGroup kMega103Fuse = G(0x0B, {{3, "EESAVE "}, {1, "SUT1 "}, {0, "SUT0 "}});

constexpr BitGroup kMega8Low = G(0xFF, {{7, "BODLEVEL "}, {6, "BODEN "}, {5, "SUT1 "}, {4, "SUT0 "},
                                        {3, "CKSEL3 "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                        {0, "CKSEL0 "}});
constexpr BitGroup kMega8High = G(0x5F, {{7, "RSTDISBL "}, {6, "WDTON  "}, {5, "SPIEN "},
                                         {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                         {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
constexpr BitGroup kMega8515High = G(0xDF, {{7, "S8515C "}, {6, "WDTON  "}, {5, "SPIEN "},
                                            {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                            {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
constexpr BitGroup kMega8535High = G(0xDF, {{7, "S8535C "}, {6, "WDTON  "}, {5, "SPIEN "},
                                            {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                            {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
constexpr BitGroup kMega16High = G(0xDF, {{7, "OCDEN "}, {6, "JTAGEN "}, {5, "SPIEN "},
                                          {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                          {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
constexpr BitGroup kMega64Ext = G(0x03, {{1, "M103C "}, {0, "WDTON  "}});
constexpr BitGroup kMega644Ext = G(0x07, {{2, "BOD2LEVEL "}, {1, "BOD1LEVEL "}, {0, "BOD0LEVEL "}});
constexpr BitGroup kMega644High = G(0xDF, {{7, "OCDEN "}, {6, "JTAGEN "}, {5, "SPIEN "},
                                           {4, "WDTON  "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                           {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
constexpr BitGroup kMega644Low = G(0xFF, {{7, "CKDIV8 "}, {6, "CKOUT "}, {5, "SUT1 "}, {4, "SUT0 "},
                                          {3, "CKSEL3 "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                          {0, "CKSEL0 "}});
constexpr BitGroup kMega162Ext = G(0x1E, {{4, "M161C "}, {3, "BOD2LEVEL "}, {2, "BOD1LEVEL "},
                                          {1, "BOD0LEVEL "}});
constexpr BitGroup kMega169Ext = G(0x0E, {{3, "BOD2LEVEL "}, {2, "BOD1LEVEL "}, {1, "BOD0LEVEL "},
                                          {0, "RSTDISBL "}});
constexpr BitGroup kMega161Low = G(0x7F, {{6, "BOOTRST "}, {5, "SPIEN "}, {4, "BODLEVEL "},
                                          {3, "BODEN "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                          {0, "CKSEL0 "}});
constexpr BitGroup kMega163High = G(0x07, {{2, "BOOTSZ1 "}, {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
constexpr BitGroup kMega163Low = G(0xCF, {{7, "BODLEVEL "}, {6, "BODEN "}, {3, "CKSEL3 "},
                                          {2, "CKSEL2 "}, {1, "CKSEL1 "}, {0, "CKSEL0 "}});
constexpr BitGroup kMega323High = G(0xCF, {{7, "OCDEN "}, {6, "JTAGEN "}, {5, "SPIEN "},
                                           {3, "EESAVE "}, {2, "BOOTSZ1 "}, {1, "BOOTSZ0 "},
                                           {0, "BOOTRST "}});

// --- AT89S -----------------------------------------------------------------
constexpr BitGroup k89sLock = G(0xE0, {{7, "LB1 "}, {6, "LB2 "}, {5, "LB3 "}});

// --- PIC: the configuration word; group 2 bit b is word bit 8 + b ----------
constexpr BitGroup kPic12c5Low = G(0x1F, {{4, "MCLRE "}, {3, "CP "}, {2, "WDTE "}, {1, "FOSC1 "},
                                          {0, "FOSC0 "}});
constexpr BitGroup kPic12c67High = G(0x3F, {{5, "CP1 "}, {4, "CP0 "}, {3, "CP1 "}, {2, "CP0 "},
                                            {1, "CP1 "}, {0, "CP0 "}});
constexpr BitGroup kPic12c67Low = G(0xFF, {{7, "MCLRE "}, {6, "CP1 "}, {5, "CP0 "}, {4, "PWRTE "},
                                           {3, "WDTE "}, {2, "FOSC2 "}, {1, "FOSC1 "},
                                           {0, "FOSC0 "}});
constexpr BitGroup kPic1684Low = G(0x1F, {{4, "CP "}, {3, "PWRTE "}, {2, "WDTE "}, {1, "FOSC1 "},
                                          {0, "FOSC0 "}});
constexpr BitGroup kPic1687xHigh = G(0x3B, {{5, "CP1 "}, {4, "CP0 "}, {3, "RESV "}, {1, "WRT "},
                                            {0, "CPD "}});
constexpr BitGroup kPic1687xLow = G(0xFF, {{7, "LVP "}, {6, "BODEN "}, {5, "CP1 "}, {4, "CP0 "},
                                           {3, "PWRTE "}, {2, "WDTE "}, {1, "FOSC1 "},
                                           {0, "FOSC0 "}});
constexpr BitGroup kPic1687xAHigh = G(0x2F, {{5, "CP "}, {3, "DEBUG "}, {2, "WRT1 "}, {1, "WRT0 "},
                                             {0, "CPD "}});
constexpr BitGroup kPic1687xALow = G(0xCF, {{7, "LVP "}, {6, "BOREN "}, {3, "/PWRTEN "},
                                            {2, "WDTEN "}, {1, "FOSC1 "}, {0, "FOSC0 "}});
constexpr BitGroup kPic1662xHigh = G(0x3D, {{5, "CP1 "}, {4, "CP0 "}, {3, "CP1 "}, {2, "CP0 "},
                                            {0, "CPD "}});
constexpr BitGroup kPic1662xLow = G(0xFF, {{7, "LVP "}, {6, "BOREN "}, {5, "MCLRE "}, {4, "FOSC2 "},
                                           {3, "/PWRTEN "}, {2, "WDTEN "}, {1, "FOSC1 "},
                                           {0, "FOSC0 "}});

// Lock groups 0-3, then fuse groups 0-3.
// --- SPI flash: status register 1 in bits 7-0, status register 2 in 15-8 ---
// Busy and the write enable latch are shown, never written; the one-time
// security register locks (LB) are left to the chip.
constexpr BitGroup kFlashSr1 = G(0xFC, {{7, "SRP "}, {6, "SEC "}, {5, "TB "}, {4, "BP2 "}, {3, "BP1 "},
                                        {2, "BP0 "}, {1, "WEL "}, {0, "BUSY "}});
constexpr BitGroup kFlashSr1Bp3 = G(0xFC, {{7, "SRP "}, {6, "TB "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "},
                                           {2, "BP0 "}, {1, "WEL "}, {0, "BUSY "}});
constexpr BitGroup kFlashSr2 = G(0x43, {{7, "SUS "}, {6, "CMP "}, {5, "LB3 "}, {4, "LB2 "}, {3, "LB1 "},
                                        {1, "QE "}, {0, "SRL "}});
constexpr BitGroup kMxStatus = G(0xFC, {{7, "SRWD "}, {6, "QE "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "},
                                        {2, "BP0 "}, {1, "WEL "}, {0, "WIP "}});
constexpr BitGroup kEnStatus = G(0xBC, {{7, "SRP "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "}, {2, "BP0 "},
                                        {1, "WEL "}, {0, "WIP "}});
constexpr BitGroup kSstStatus = G(0xBC, {{7, "BPL "}, {6, "AAI "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "},
                                         {2, "BP0 "}, {1, "WEL "}, {0, "BUSY "}});
constexpr BitGroup kAtStatus = G(0x8C, {{7, "SPRL "}, {5, "EPE "}, {4, "WPP "}, {3, "SWP1 "}, {2, "SWP0 "},
                                        {1, "WEL "}, {0, "RDY/BSY "}});

constexpr BitRecord R(int32_t type, const char* name, BitGroup lock3, BitGroup fuse1 = kNone,
                      BitGroup fuse2 = kNone, BitGroup fuse3 = kNone, BitGroup lock2 = kNone) {
  return BitRecord{type, name, {kNone, kNone, lock2, lock3}, {kNone, fuse1, fuse2, fuse3}};
}

constexpr std::array kTable = {
    //  type      name            lock3       fuse1          fuse2           fuse3
    R(0x030000, "AVR  Auto",    kAvrLock),
    R(0x030002, "AT90S1200",    kAvrLock),
    R(0x030003, "AT90S2313",    kAvrLock),
    R(0x030004, "AT90S4414",    kAvrLock),
    R(0x030005, "AT90S8515",    kAvrLock),
    R(0x03000F, "AT90C8534",    kAvrLock),
    R(0x030082, "ATtiny28",     kAvrLock),
    R(0x03000A, "AT90S2323",    kAvrLock, kNone, kNone, kFstrt),
    R(0x03000E, "AT90S4434",    kAvrLock, kNone, kNone, kFstrt),
    R(0x030010, "AT90S8535",    kAvrLock, kNone, kNone, kFstrt),
    R(0x03000B, "AT90S2343",    kAvrLock, kNone, kNone, kRcen),
    R(0x030011, "ATtiny22",     kAvrLock, kNone, kNone, kRcen),
    R(0x03000C, "AT90S2333",    kAvrLock, kNone, kNone, kS2333Fuse),
    R(0x03000D, "AT90S4433",    kAvrLock, kNone, kNone, kS2333Fuse),
    R(0x030012, "ATtiny12",     kAvrLock, kNone, kNone, kTiny12Fuse),
    R(0x030014, "ATtiny15",     kAvrLock, kNone, kNone, kTiny15Fuse),
    R(0x030083, "ATtiny26",     kTinyLock, kNone, kTiny26High, kTiny26Low),
    R(0x030084, "ATtiny2313",   kTinyLock, kTiny2313Ext, kTiny2313High, kMega644Low),
    R(0x030008, "ATmega603",    kAvrLock, kNone, kNone, kMega103Fuse),
    R(0x030009, "ATmega103",    kAvrLock, kNone, kNone, kMega103Fuse),
    R(0x03001A, "ATmega8",      kMegaLock, kNone, kMega8High, kMega8Low),
    R(0x030015, "ATmega8515",   kMegaLock, kNone, kMega8515High, kMega8Low),
    R(0x030016, "ATmega8535",   kMegaLock, kNone, kMega8535High, kMega8Low),
    R(0x030022, "ATmega16",     kMegaLock, kNone, kMega16High, kMega8Low),
    R(0x030024, "ATmega32",     kMegaLock, kNone, kMega16High, kMega8Low),
    R(0x03002A, "ATmega64",     kMegaLock, kMega64Ext, kMega16High, kMega8Low),
    R(0x030030, "ATmega128",    kMegaLock, kMega64Ext, kMega16High, kMega8Low),
    R(0x03002B, "ATmega644",    kMegaLock, kMega644Ext, kMega644High, kMega644Low),
    R(0x030025, "ATmega162",    kMegaLock, kMega162Ext, kMega644High, kMega644Low),
    R(0x030026, "ATmega169",    kMegaLock, kMega169Ext, kMega644High, kMega644Low),
    R(0x030020, "ATmega161",    kMegaLock, kNone, kNone, kMega161Low),
    R(0x030021, "ATmega163",    kMegaLock, kNone, kMega163High, kMega163Low),
    R(0x030023, "ATmega323",    kMegaLock, kNone, kMega323High, kMega163Low),

    R(0x0A0002, "AT89S8252",    k89sLock),
    R(0x0A0004, "AT89S53",      k89sLock),

    //  type      name            lock3 (word bits 7-0)        lock2 (word bits 13-8)
    R(0x0E0004, "PIC12C508",    kPic12c5Low),
    R(0x0E0005, "PIC12C509",    kPic12c5Low),
    R(0x0E0008, "PIC12C508A",   kPic12c5Low),
    R(0x0E0009, "PIC12C509A",   kPic12c5Low),
    R(0x0E0010, "PIC12E518",    kPic12c5Low),
    R(0x0E0011, "PIC12E519",    kPic12c5Low),
    R(0x0E0030, "PIC12C671",    kPic12c67Low, kNone, kNone, kNone, kPic12c67High),
    R(0x0E0031, "PIC12C672",    kPic12c67Low, kNone, kNone, kNone, kPic12c67High),
    R(0x0E0032, "PIC12CE673",   kPic12c67Low, kNone, kNone, kNone, kPic12c67High),
    R(0x0E0033, "PIC12CE674",   kPic12c67Low, kNone, kNone, kNone, kPic12c67High),
    R(0x050002, "PIC16X83",     kPic1684Low),
    R(0x050001, "PIC16X84",     kPic1684Low),
    R(0x0B0001, "PIC16F84A",    kPic1684Low),
    R(0x0B0002, "PIC16F870",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B0003, "PIC16F871",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B0004, "PIC16F872",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B0005, "PIC16F873",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B0006, "PIC16F874",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B0008, "PIC16F876",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B0009, "PIC16F877",    kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh),
    R(0x0B000A, "PIC16F873A",   kPic1687xALow, kNone, kNone, kNone, kPic1687xAHigh),
    R(0x0B000B, "PIC16F874A",   kPic1687xALow, kNone, kNone, kNone, kPic1687xAHigh),
    R(0x0B000C, "PIC16F876A",   kPic1687xALow, kNone, kNone, kNone, kPic1687xAHigh),
    R(0x0B000D, "PIC16F877A",   kPic1687xALow, kNone, kNone, kNone, kPic1687xAHigh),
    R(0x0B0020, "PIC16F627",    kPic1662xLow, kNone, kNone, kNone, kPic1662xHigh),
    R(0x0B0021, "PIC16F628",    kPic1662xLow, kNone, kNone, kNone, kPic1662xHigh),

    //  type      name            status 1                     status 2
    R(0x140001, "W25Q16",       kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140002, "W25Q32",       kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140003, "W25Q64",       kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140004, "W25Q128",      kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140005, "W25Q256",      kFlashSr1Bp3, kNone, kNone, kNone, kFlashSr2),
    R(0x140006, "W25Q512",      kFlashSr1Bp3, kNone, kNone, kNone, kFlashSr2),
    R(0x140010, "MX25L3206E",   kMxStatus),
    R(0x140011, "MX25L6406E",   kMxStatus),
    R(0x140012, "MX25L12835F",  kMxStatus),
    R(0x140013, "MX25L25635F",  kMxStatus),
    R(0x140020, "GD25Q32",      kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140021, "GD25Q64",      kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140022, "GD25Q128",     kFlashSr1,    kNone, kNone, kNone, kFlashSr2),
    R(0x140030, "EN25Q32",      kEnStatus),
    R(0x140031, "EN25Q64",      kEnStatus),
    R(0x140032, "EN25Q128",     kEnStatus),
    R(0x140040, "SST25VF016B",  kSstStatus),
    R(0x140041, "SST25VF032B",  kSstStatus),
    R(0x140050, "AT25DF321",    kAtStatus),
    R(0x140051, "AT25DF641",    kAtStatus),
    R(0x140060, "IS25LP064",    kMxStatus),
    R(0x140061, "IS25LP128",    kMxStatus),
    R(0x140062, "IS25LP256",    kMxStatus),
};

constexpr const char* kBitNumbers[8] = {" 0", " 1", " 2", " 3", " 4", " 5", " 6", " 7"};

}  // namespace

std::span<const BitRecord> BitTable() { return kTable; }

const BitRecord* FindBitRecord(int32_t type) {
  for (const BitRecord& r : kTable)
    if (r.type == type) return &r;
  return nullptr;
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
