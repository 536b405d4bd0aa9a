// The security (lock) and configuration (fuse) bits of the chips that have
// them, as their datasheets name them; each catalogue entry points at its
// chip's layout.
#pragma once

#include <initializer_list>

#include "catalogue/bitlayout.h"

namespace bitlayouts {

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

inline constexpr BitGroup kNone{};

// --- AVR -------------------------------------------------------------------
inline constexpr BitGroup kAvrLock = G(0x06, {{2, "Lock2 "}, {1, "Lock1 "}});
inline constexpr BitGroup kTinyLock = G(0x03, {{1, "Lock2 "}, {0, "Lock1 "}});
inline constexpr BitGroup kMegaLock = G(0x3F, {{5, "BootLock12 "}, {4, "BootLock11 "}, {3, "BootLock02 "},
                                        {2, "BootLock01 "}, {1, "Lock2 "}, {0, "Lock1 "}});

inline constexpr BitGroup kFstrt = G(0x01, {{0, "FSTRT "}});
inline constexpr BitGroup kRcen = G(0x01, {{0, "RCEN "}});
inline constexpr BitGroup kS2333Fuse = G(0x1F, {{5, "SPIEN "}, {4, "BODLEVEL "}, {3, "BODEN "},
                                         {2, "CKSEL2 "}, {1, "CKSEL1 "}, {0, "CKSEL0 "}});
inline constexpr BitGroup kTiny12Fuse = G(0xCF, {{7, "BODLEVEL "}, {6, "BODEN "}, {5, "SPIEN "},
                                          {4, "RSTDISBL "}, {3, "CKSEL3 "}, {2, "CKSEL2 "},
                                          {1, "CKSEL1 "}, {0, "CKSEL0 "}});
inline constexpr BitGroup kTiny15Fuse = G(0xC3, {{7, "BODLEVEL "}, {6, "BODEN "}, {5, "SPIEN "},
                                          {4, "RSTDISBL "}, {1, "CKSEL1 "}, {0, "CKSEL0 "}});
inline constexpr BitGroup kTiny26High = G(0x07, {{4, "RSTDISBL "}, {3, "SPIEN "}, {2, "EESAVE "},
                                          {1, "BODLEVEL "}, {0, "BODEN "}});
inline constexpr BitGroup kTiny26Low = G(0xFF, {{7, "PLLCK "}, {6, "CKOPT "}, {5, "SUT1 "}, {4, "SUT0 "},
                                         {3, "CKSEL3 "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                         {0, "CKSEL0 "}});
inline constexpr BitGroup kTiny2313Ext = G(0x01, {{0, "SPMEN "}});
inline constexpr BitGroup kTiny2313High = G(0xDE, {{7, "DWEN "}, {6, "EESAVE "}, {5, "SPIEN "},
                                            {4, "WDTON  "}, {3, "BODLEVEL2 "}, {2, "BODLEVEL1 "},
                                            {1, "BODLEVEL0 "}, {0, "RSTDISBL "}});
inline constexpr BitGroup kMega103Fuse = G(0x0B, {{3, "EESAVE "}, {1, "SUT1 "}, {0, "SUT0 "}});

inline constexpr BitGroup kMega8Low = G(0xFF, {{7, "BODLEVEL "}, {6, "BODEN "}, {5, "SUT1 "}, {4, "SUT0 "},
                                        {3, "CKSEL3 "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                        {0, "CKSEL0 "}});
inline constexpr BitGroup kMega8High = G(0x5F, {{7, "RSTDISBL "}, {6, "WDTON  "}, {5, "SPIEN "},
                                         {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                         {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
inline constexpr BitGroup kMega8515High = G(0xDF, {{7, "S8515C "}, {6, "WDTON  "}, {5, "SPIEN "},
                                            {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                            {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
inline constexpr BitGroup kMega8535High = G(0xDF, {{7, "S8535C "}, {6, "WDTON  "}, {5, "SPIEN "},
                                            {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                            {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
inline constexpr BitGroup kMega16High = G(0xDF, {{7, "OCDEN "}, {6, "JTAGEN "}, {5, "SPIEN "},
                                          {4, "CKOPT "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                          {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
inline constexpr BitGroup kMega64Ext = G(0x03, {{1, "M103C "}, {0, "WDTON  "}});
inline constexpr BitGroup kMega644Ext = G(0x07, {{2, "BOD2LEVEL "}, {1, "BOD1LEVEL "}, {0, "BOD0LEVEL "}});
inline constexpr BitGroup kMega644High = G(0xDF, {{7, "OCDEN "}, {6, "JTAGEN "}, {5, "SPIEN "},
                                           {4, "WDTON  "}, {3, "EESAVE "}, {2, "BOOTSZ1 "},
                                           {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
inline constexpr BitGroup kMega644Low = G(0xFF, {{7, "CKDIV8 "}, {6, "CKOUT "}, {5, "SUT1 "}, {4, "SUT0 "},
                                          {3, "CKSEL3 "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                          {0, "CKSEL0 "}});
inline constexpr BitGroup kMega162Ext = G(0x1E, {{4, "M161C "}, {3, "BOD2LEVEL "}, {2, "BOD1LEVEL "},
                                          {1, "BOD0LEVEL "}});
inline constexpr BitGroup kMega169Ext = G(0x0E, {{3, "BOD2LEVEL "}, {2, "BOD1LEVEL "}, {1, "BOD0LEVEL "},
                                          {0, "RSTDISBL "}});
inline constexpr BitGroup kMega161Low = G(0x7F, {{6, "BOOTRST "}, {5, "SPIEN "}, {4, "BODLEVEL "},
                                          {3, "BODEN "}, {2, "CKSEL2 "}, {1, "CKSEL1 "},
                                          {0, "CKSEL0 "}});
inline constexpr BitGroup kMega163High = G(0x07, {{2, "BOOTSZ1 "}, {1, "BOOTSZ0 "}, {0, "BOOTRST "}});
inline constexpr BitGroup kMega163Low = G(0xCF, {{7, "BODLEVEL "}, {6, "BODEN "}, {3, "CKSEL3 "},
                                          {2, "CKSEL2 "}, {1, "CKSEL1 "}, {0, "CKSEL0 "}});
inline constexpr BitGroup kMega323High = G(0xCF, {{7, "OCDEN "}, {6, "JTAGEN "}, {5, "SPIEN "},
                                           {3, "EESAVE "}, {2, "BOOTSZ1 "}, {1, "BOOTSZ0 "},
                                           {0, "BOOTRST "}});

// --- AT89S -----------------------------------------------------------------
inline constexpr BitGroup k89sLock = G(0xE0, {{7, "LB1 "}, {6, "LB2 "}, {5, "LB3 "}});

// --- PIC: the configuration word; group 2 bit b is word bit 8 + b ----------
inline constexpr BitGroup kPic12c5Low = G(0x1F, {{4, "MCLRE "}, {3, "CP "}, {2, "WDTE "}, {1, "FOSC1 "},
                                          {0, "FOSC0 "}});
inline constexpr BitGroup kPic12c67High = G(0x3F, {{5, "CP1 "}, {4, "CP0 "}, {3, "CP1 "}, {2, "CP0 "},
                                            {1, "CP1 "}, {0, "CP0 "}});
inline constexpr BitGroup kPic12c67Low = G(0xFF, {{7, "MCLRE "}, {6, "CP1 "}, {5, "CP0 "}, {4, "PWRTE "},
                                           {3, "WDTE "}, {2, "FOSC2 "}, {1, "FOSC1 "},
                                           {0, "FOSC0 "}});
inline constexpr BitGroup kPic1684Low = G(0x1F, {{4, "CP "}, {3, "PWRTE "}, {2, "WDTE "}, {1, "FOSC1 "},
                                          {0, "FOSC0 "}});
inline constexpr BitGroup kPic1687xHigh = G(0x3B, {{5, "CP1 "}, {4, "CP0 "}, {3, "RESV "}, {1, "WRT "},
                                            {0, "CPD "}});
inline constexpr BitGroup kPic1687xLow = G(0xFF, {{7, "LVP "}, {6, "BODEN "}, {5, "CP1 "}, {4, "CP0 "},
                                           {3, "PWRTE "}, {2, "WDTE "}, {1, "FOSC1 "},
                                           {0, "FOSC0 "}});
inline constexpr BitGroup kPic1687xAHigh = G(0x2F, {{5, "CP "}, {3, "DEBUG "}, {2, "WRT1 "}, {1, "WRT0 "},
                                             {0, "CPD "}});
inline constexpr BitGroup kPic1687xALow = G(0xCF, {{7, "LVP "}, {6, "BOREN "}, {3, "/PWRTEN "},
                                            {2, "WDTEN "}, {1, "FOSC1 "}, {0, "FOSC0 "}});
inline constexpr BitGroup kPic1662xHigh = G(0x3D, {{5, "CP1 "}, {4, "CP0 "}, {3, "CP1 "}, {2, "CP0 "},
                                            {0, "CPD "}});
inline constexpr BitGroup kPic1662xLow = G(0xFF, {{7, "LVP "}, {6, "BOREN "}, {5, "MCLRE "}, {4, "FOSC2 "},
                                           {3, "/PWRTEN "}, {2, "WDTEN "}, {1, "FOSC1 "},
                                           {0, "FOSC0 "}});

// --- SPI flash: status register 1 in bits 7-0, status register 2 in 15-8 ---
// Busy and the write enable latch are shown, never written; the one-time
// security register locks (LB) are left to the chip.
inline constexpr BitGroup kFlashSr1 = G(0xFC, {{7, "SRP "}, {6, "SEC "}, {5, "TB "}, {4, "BP2 "}, {3, "BP1 "},
                                        {2, "BP0 "}, {1, "WEL "}, {0, "BUSY "}});
inline constexpr BitGroup kFlashSr1Bp3 = G(0xFC, {{7, "SRP "}, {6, "TB "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "},
                                           {2, "BP0 "}, {1, "WEL "}, {0, "BUSY "}});
inline constexpr BitGroup kFlashSr2 = G(0x43, {{7, "SUS "}, {6, "CMP "}, {5, "LB3 "}, {4, "LB2 "}, {3, "LB1 "},
                                        {1, "QE "}, {0, "SRL "}});
inline constexpr BitGroup kMxStatus = G(0xFC, {{7, "SRWD "}, {6, "QE "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "},
                                        {2, "BP0 "}, {1, "WEL "}, {0, "WIP "}});
inline constexpr BitGroup kEnStatus = G(0xBC, {{7, "SRP "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "}, {2, "BP0 "},
                                        {1, "WEL "}, {0, "WIP "}});
inline constexpr BitGroup kSstStatus = G(0xBC, {{7, "BPL "}, {6, "AAI "}, {5, "BP3 "}, {4, "BP2 "}, {3, "BP1 "},
                                         {2, "BP0 "}, {1, "WEL "}, {0, "BUSY "}});
inline constexpr BitGroup kAtStatus = G(0x8C, {{7, "SPRL "}, {5, "EPE "}, {4, "WPP "}, {3, "SWP1 "}, {2, "SWP0 "},
                                        {1, "WEL "}, {0, "RDY/BSY "}});

// Lock groups 0-3, then fuse groups 0-3.
constexpr BitLayout L(BitGroup lock3, BitGroup fuse1 = kNone, BitGroup fuse2 = kNone, BitGroup fuse3 = kNone,
                      BitGroup lock2 = kNone) {
  return BitLayout{{kNone, kNone, lock2, lock3}, {kNone, fuse1, fuse2, fuse3}};
}

// AVR  Auto, AT90S1200, AT90S2313, AT90S4414, AT90S8515, AT90C8534, ATtiny28
inline constexpr BitLayout kAVRAuto = L(kAvrLock);
// AT90S2323, AT90S4434, AT90S8535
inline constexpr BitLayout kAT90S2323 = L(kAvrLock, kNone, kNone, kFstrt);
// AT90S2343, ATtiny22
inline constexpr BitLayout kAT90S2343 = L(kAvrLock, kNone, kNone, kRcen);
// AT90S2333, AT90S4433
inline constexpr BitLayout kAT90S2333 = L(kAvrLock, kNone, kNone, kS2333Fuse);
// ATtiny12
inline constexpr BitLayout kATtiny12 = L(kAvrLock, kNone, kNone, kTiny12Fuse);
// ATtiny15
inline constexpr BitLayout kATtiny15 = L(kAvrLock, kNone, kNone, kTiny15Fuse);
// ATtiny26
inline constexpr BitLayout kATtiny26 = L(kTinyLock, kNone, kTiny26High, kTiny26Low);
// ATtiny2313
inline constexpr BitLayout kATtiny2313 = L(kTinyLock, kTiny2313Ext, kTiny2313High, kMega644Low);
// ATmega603, ATmega103
inline constexpr BitLayout kATmega603 = L(kAvrLock, kNone, kNone, kMega103Fuse);
// ATmega8
inline constexpr BitLayout kATmega8 = L(kMegaLock, kNone, kMega8High, kMega8Low);
// ATmega8515
inline constexpr BitLayout kATmega8515 = L(kMegaLock, kNone, kMega8515High, kMega8Low);
// ATmega8535
inline constexpr BitLayout kATmega8535 = L(kMegaLock, kNone, kMega8535High, kMega8Low);
// ATmega16, ATmega32
inline constexpr BitLayout kATmega16 = L(kMegaLock, kNone, kMega16High, kMega8Low);
// ATmega64, ATmega128
inline constexpr BitLayout kATmega64 = L(kMegaLock, kMega64Ext, kMega16High, kMega8Low);
// ATmega644
inline constexpr BitLayout kATmega644 = L(kMegaLock, kMega644Ext, kMega644High, kMega644Low);
// ATmega162
inline constexpr BitLayout kATmega162 = L(kMegaLock, kMega162Ext, kMega644High, kMega644Low);
// ATmega169
inline constexpr BitLayout kATmega169 = L(kMegaLock, kMega169Ext, kMega644High, kMega644Low);
// ATmega161
inline constexpr BitLayout kATmega161 = L(kMegaLock, kNone, kNone, kMega161Low);
// ATmega163
inline constexpr BitLayout kATmega163 = L(kMegaLock, kNone, kMega163High, kMega163Low);
// ATmega323
inline constexpr BitLayout kATmega323 = L(kMegaLock, kNone, kMega323High, kMega163Low);
// AT89S8252, AT89S53
inline constexpr BitLayout kAT89S8252 = L(k89sLock);
// PIC12C508, PIC12C509, PIC12C508A, PIC12C509A, PIC12E518, PIC12E519
inline constexpr BitLayout kPIC12C508 = L(kPic12c5Low);
// PIC12C671, PIC12C672, PIC12CE673, PIC12CE674
inline constexpr BitLayout kPIC12C671 = L(kPic12c67Low, kNone, kNone, kNone, kPic12c67High);
// PIC16X83, PIC16X84, PIC16F84A
inline constexpr BitLayout kPIC16X83 = L(kPic1684Low);
// PIC16F870, PIC16F871, PIC16F872, PIC16F873, PIC16F874, PIC16F876, PIC16F877
inline constexpr BitLayout kPIC16F870 = L(kPic1687xLow, kNone, kNone, kNone, kPic1687xHigh);
// PIC16F873A, PIC16F874A, PIC16F876A, PIC16F877A
inline constexpr BitLayout kPIC16F873A = L(kPic1687xALow, kNone, kNone, kNone, kPic1687xAHigh);
// PIC16F627, PIC16F628
inline constexpr BitLayout kPIC16F627 = L(kPic1662xLow, kNone, kNone, kNone, kPic1662xHigh);
// W25Q16, W25Q32, W25Q64, W25Q128, GD25Q32, GD25Q64, GD25Q128
inline constexpr BitLayout kW25Q16 = L(kFlashSr1, kNone, kNone, kNone, kFlashSr2);
// W25Q256, W25Q512
inline constexpr BitLayout kW25Q256 = L(kFlashSr1Bp3, kNone, kNone, kNone, kFlashSr2);
// MX25L3206E, MX25L6406E, MX25L12835F, MX25L25635F, IS25LP064, IS25LP128, IS25LP256
inline constexpr BitLayout kMX25L3206E = L(kMxStatus);
// EN25Q32, EN25Q64, EN25Q128
inline constexpr BitLayout kEN25Q32 = L(kEnStatus);
// SST25VF016B, SST25VF032B
inline constexpr BitLayout kSST25VF016B = L(kSstStatus);
// AT25DF321, AT25DF641
inline constexpr BitLayout kAT25DF321 = L(kAtStatus);

}  // namespace bitlayouts
