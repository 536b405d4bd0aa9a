#include "catalogue/catalogue.h"

#include <array>
#include <cctype>

#include "catalogue/bitlayouts.h"

namespace {

constexpr auto kAt90s = AvrEngine::kAt90s;
constexpr auto kAvr1200 = AvrEngine::kAvr1200;
constexpr auto kAtMega = AvrEngine::kAtMega;
constexpr auto kTimed = PageCompletion::kTimed;

// Menu order: families sharing a menu group follow one another.
constexpr std::array kFamilies = {
    //            family              menu group               driver       block  default subtype
    DeviceFamily{kFamilyE24xx,    "I2C Bus 8bit eeprom",  "E24xx",    256, 0},
    DeviceFamily{kFamilyE24xx1,   "I2C Bus 8bit eeprom",  "E24xx1",   128, 1},
    DeviceFamily{kFamilyE2401,    "I2C Bus 8bit eeprom",  "mE2401",   128, 1},
    DeviceFamily{kFamilyE24xx5,   "I2C Bus 8bit eeprom",  "E24xx5",   256, 0},
    DeviceFamily{kFamilyE24xx2,   "I2C Bus 16bit eeprom", "E24xx2",   256, 0x10},
    DeviceFamily{kFamilyAt17xxx,  "I2C Bus AT17 eeprom",  "At17xxx",  1,   2},
    DeviceFamily{kFamilyAt93cxx,  "MicroWire16 eeprom",   "At93cxx",  2,   1},
    DeviceFamily{kFamilyAt93cxx8, "MicroWire8 eeprom",    "At93cxx8", 1,   1},
    DeviceFamily{kFamilyAt250xx,  "SPI eeprom",           "At250xx",  1,   1},
    DeviceFamily{kFamilyAt25xxx,  "SPI eeprom",           "At25xxx",  1,   4},
    DeviceFamily{kFamilyAt90sxx,  "AVR micro",            "At90sxx",  1,   0},
    DeviceFamily{kFamilyAt89sxx,  "AT89S micro",          "At89sxx",  1,   2},
    DeviceFamily{kFamilyPic16xx,  "PIC 16 micro",         "Pic16xx",  1,   1},
    DeviceFamily{kFamilyPic168xx, "PIC 16 micro",         "Pic168xx", 1,   0},
    DeviceFamily{kFamilyPic125xx, "PIC 12 micro",         "Pic125xx", 1,   4},
    DeviceFamily{kFamilyNvm3060,  "ImBus eeprom",         "Nvm3060",  1,   4},
    DeviceFamily{kFamilySde2506,  "SDE2506 eeprom",       "Sde2506",  1,   1},
    DeviceFamily{kFamilyX2444,    "X2444 eeprom",         "X2444",    2,   1},
    DeviceFamily{kFamilySpiFlash, "SPI flash",            "SpiFlash", 1,   0},
};

// Grouped by family in menu order; within a family the order is the search
// order of the size lookup, so the first of several equal sizes wins.
constexpr std::array kCatalogue = {
    // I2C Bus 8bit eeprom, 256-byte blocks (one per device address)
    DeviceEntry{.type = 0x010000, .name = "24XX Auto", .blocks = 253, .menuId = 175},
    DeviceEntry{.type = 0x010001, .name = "2402", .blocks = 1, .pageBytes = 8, .menuId = 178},
    DeviceEntry{.type = 0x010002, .name = "2404", .blocks = 2, .pageBytes = 16, .menuId = 179},
    DeviceEntry{.type = 0x010004, .name = "2408", .blocks = 4, .pageBytes = 16, .menuId = 180},
    DeviceEntry{.type = 0x010008, .name = "2416", .blocks = 8, .pageBytes = 16, .menuId = 181},
    DeviceEntry{.type = 0x110001, .name = "2401-A", .blocks = 1, .pageBytes = 8, .menuId = 176},
    DeviceEntry{.type = 0x130001, .name = "2401-B", .blocks = 1, .pageBytes = 4, .menuId = 177},
    DeviceEntry{.type = 0x080010, .name = "24325", .blocks = 16, .pageBytes = 32, .menuId = 182},
    DeviceEntry{.type = 0x080020, .name = "24645", .blocks = 32, .pageBytes = 32, .menuId = 183},

    // I2C Bus 16bit eeprom, 256-byte blocks
    DeviceEntry{.type = 0x020008, .name = "24E16", .blocks = 8, .pageBytes = 16, .menuId = 185},
    DeviceEntry{.type = 0x020010, .name = "2432", .blocks = 16, .pageBytes = 32, .menuId = 186},
    DeviceEntry{.type = 0x020020, .name = "2464/2465", .blocks = 32, .pageBytes = 32, .configRegister = true, .menuId = 187},
    DeviceEntry{.type = 0x020040, .name = "24128", .blocks = 64, .pageBytes = 64, .menuId = 188},
    DeviceEntry{.type = 0x020080, .name = "24256", .blocks = 128, .pageBytes = 64, .menuId = 189},
    DeviceEntry{.type = 0x020100, .name = "24512", .blocks = 256, .pageBytes = 128, .menuId = 190},

    // I2C Bus AT17 eeprom, bytes
    DeviceEntry{.type = 0x120002, .name = "AT1765", .blocks = 8192, .pageBytes = 64, .menuId = 191},
    DeviceEntry{.type = 0x120003, .name = "AT17128", .blocks = 16384, .pageBytes = 64, .menuId = 192},
    DeviceEntry{.type = 0x120004, .name = "AT17256", .blocks = 32768, .pageBytes = 64, .menuId = 193},
    DeviceEntry{.type = 0x120005, .name = "AT17512", .blocks = 65536, .pageBytes = 128, .menuId = 194},
    DeviceEntry{.type = 0x120006, .name = "AT17010", .blocks = 131072, .pageBytes = 128, .menuId = 195},

    // MicroWire16 eeprom, 16-bit words; some chips decode more address units than they hold
    DeviceEntry{.type = 0x040001, .name = "9306", .blocks = 16, .addrSize = 64, .menuId = 196},
    DeviceEntry{.type = 0x040004, .name = "9346", .blocks = 64, .menuId = 197},
    DeviceEntry{.type = 0x040008, .name = "9356", .blocks = 128, .addrSize = 256, .menuId = 198},
    DeviceEntry{.type = 0x040009, .name = "9357", .blocks = 128, .menuId = 199},
    DeviceEntry{.type = 0x040010, .name = "9366", .blocks = 256, .menuId = 200},
    DeviceEntry{.type = 0x040020, .name = "9376", .blocks = 512, .addrSize = 1024, .menuId = 201},
    DeviceEntry{.type = 0x040040, .name = "9386", .blocks = 1024, .menuId = 202},

    // MicroWire8 eeprom, bytes
    DeviceEntry{.type = 0x0D0001, .name = "9306", .blocks = 32, .addrSize = 128, .menuId = 203},
    DeviceEntry{.type = 0x0D0004, .name = "9346", .blocks = 128, .menuId = 204},
    DeviceEntry{.type = 0x0D0008, .name = "9356", .blocks = 256, .addrSize = 512, .menuId = 205},
    DeviceEntry{.type = 0x0D0009, .name = "9357", .blocks = 256, .menuId = 206},
    DeviceEntry{.type = 0x0D0010, .name = "9366", .blocks = 512, .menuId = 207},
    DeviceEntry{.type = 0x0D0020, .name = "9376", .blocks = 1024, .addrSize = 2048, .menuId = 208},
    DeviceEntry{.type = 0x0D0040, .name = "9386", .blocks = 2048, .menuId = 209},

    // SPI eeprom, bytes
    DeviceEntry{.type = 0x060001, .name = "25010", .blocks = 128, .pageBytes = 8, .menuId = 210},
    DeviceEntry{.type = 0x060002, .name = "25020", .blocks = 256, .pageBytes = 8, .menuId = 211},
    DeviceEntry{.type = 0x060004, .name = "25040", .blocks = 512, .pageBytes = 8, .menuId = 212},
    DeviceEntry{.type = 0x090004, .name = "25080", .blocks = 1024, .pageBytes = 32, .menuId = 213},
    DeviceEntry{.type = 0x090008, .name = "25160", .blocks = 2048, .pageBytes = 32, .menuId = 214},
    DeviceEntry{.type = 0x090010, .name = "25320", .blocks = 4096, .pageBytes = 32, .menuId = 215},
    DeviceEntry{.type = 0x090020, .name = "2564X/95640", .blocks = 8192, .pageBytes = 32, .menuId = 216},
    DeviceEntry{.type = 0x090040, .name = "25128", .blocks = 16384, .pageBytes = 64, .menuId = 217},
    DeviceEntry{.type = 0x090080, .name = "25256", .blocks = 32768, .pageBytes = 64, .menuId = 218},


    // AVR micro: total bytes, program bytes, programming engine
    DeviceEntry{.type = 0x030000, .name = "AVR  Auto", .blocks = kAutoSizeMarker, .progSize = 1, .avrEngine = kAvr1200, .bits = &bitlayouts::kAVRAuto, .menuId = 234},
    DeviceEntry{.type = 0x030002, .name = "AT90S1200", .blocks = 1088, .progSize = 1024, .avrEngine = kAvr1200, .chipId = 0x9001, .oscCalibration = false, .bits = &bitlayouts::kAVRAuto, .menuId = 235},
    DeviceEntry{.type = 0x030003, .name = "AT90S2313", .blocks = 2176, .progSize = 2048, .avrEngine = kAt90s, .chipId = 0x9101, .oscCalibration = false, .bits = &bitlayouts::kAVRAuto, .menuId = 236},
    DeviceEntry{.type = 0x03000A, .name = "AT90S2323", .blocks = 2176, .progSize = 2048, .avrEngine = kAt90s, .chipId = 0x9102, .oscCalibration = false, .bits = &bitlayouts::kAT90S2323, .menuId = 237},
    DeviceEntry{.type = 0x03000C, .name = "AT90S2333", .blocks = 2176, .progSize = 2048, .avrEngine = kAt90s, .chipId = 0x9105, .oscCalibration = false, .bits = &bitlayouts::kAT90S2333, .lockBitsFirst = true, .menuId = 239},
    DeviceEntry{.type = 0x03000B, .name = "AT90S2343", .blocks = 2176, .progSize = 2048, .avrEngine = kAt90s, .chipId = 0x9103, .oscCalibration = false, .bits = &bitlayouts::kAT90S2343, .menuId = 240},
    DeviceEntry{.type = 0x030004, .name = "AT90S4414", .blocks = 4352, .progSize = 4096, .avrEngine = kAt90s, .chipId = 0x9201, .oscCalibration = false, .bits = &bitlayouts::kAVRAuto, .menuId = 241},
    DeviceEntry{.type = 0x03000D, .name = "AT90S4433", .blocks = 4352, .progSize = 4096, .avrEngine = kAt90s, .chipId = 0x9203, .oscCalibration = false, .bits = &bitlayouts::kAT90S2333, .lockBitsFirst = true, .menuId = 242},
    DeviceEntry{.type = 0x03000E, .name = "AT90S4434", .blocks = 4352, .progSize = 4096, .avrEngine = kAt90s, .chipId = 0x9202, .oscCalibration = false, .bits = &bitlayouts::kAT90S2323, .menuId = 243},
    DeviceEntry{.type = 0x030005, .name = "AT90S8515", .blocks = 8704, .progSize = 8192, .avrEngine = kAt90s, .chipId = 0x9301, .oscCalibration = false, .bits = &bitlayouts::kAVRAuto, .menuId = 244},
    DeviceEntry{.type = 0x03000F, .name = "AT90C8534", .blocks = 8704, .progSize = 8192, .avrEngine = kAt90s, .chipId = 0x9304, .oscCalibration = false, .bits = &bitlayouts::kAVRAuto, .menuId = 245},
    DeviceEntry{.type = 0x030010, .name = "AT90S8535", .blocks = 8704, .progSize = 8192, .avrEngine = kAt90s, .chipId = 0x9303, .oscCalibration = false, .bits = &bitlayouts::kAT90S2323, .menuId = 246},
    DeviceEntry{.type = 0x030015, .name = "ATmega8515", .blocks = 8704, .progSize = 8192, .avrEngine = kAtMega, .pageBytes = 64, .chipId = 0x9306, .bits = &bitlayouts::kATmega8515, .menuId = 249},
    DeviceEntry{.type = 0x030016, .name = "ATmega8535", .blocks = 8704, .progSize = 8192, .avrEngine = kAtMega, .pageBytes = 64, .chipId = 0x9308, .bits = &bitlayouts::kATmega8535, .menuId = 250},
    DeviceEntry{.type = 0x03001A, .name = "ATmega8", .blocks = 8704, .progSize = 8192, .avrEngine = kAtMega, .pageBytes = 64, .chipId = 0x9307, .bits = &bitlayouts::kATmega8, .menuId = 251},
    DeviceEntry{.type = 0x030022, .name = "ATmega16", .blocks = 16896, .progSize = 16384, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9403, .bits = &bitlayouts::kATmega16, .menuId = 252},
    DeviceEntry{.type = 0x030020, .name = "ATmega161", .blocks = 16896, .progSize = 16384, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9401, .oscCalibration = false, .bits = &bitlayouts::kATmega161, .menuId = 253},
    DeviceEntry{.type = 0x030025, .name = "ATmega162", .blocks = 16896, .progSize = 16384, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9404, .bits = &bitlayouts::kATmega162, .menuId = 254},
    DeviceEntry{.type = 0x030021, .name = "ATmega163", .blocks = 16896, .progSize = 16384, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9402, .bits = &bitlayouts::kATmega163, .menuId = 255},
    DeviceEntry{.type = 0x030026, .name = "ATmega169", .blocks = 16896, .progSize = 16384, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9405, .bits = &bitlayouts::kATmega169, .menuId = 256},
    DeviceEntry{.type = 0x030024, .name = "ATmega32", .blocks = 33792, .progSize = 32768, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9502, .bits = &bitlayouts::kATmega16, .menuId = 257},
    DeviceEntry{.type = 0x030023, .name = "ATmega323", .blocks = 33792, .progSize = 32768, .avrEngine = kAtMega, .pageBytes = 128, .chipId = 0x9501, .bits = &bitlayouts::kATmega323, .menuId = 258},
    DeviceEntry{.type = 0x030008, .name = "ATmega603", .blocks = 67584, .progSize = 65536, .avrEngine = kAtMega, .pageBytes = 256, .completion = kTimed, .chipId = 0x9601, .chipIdOld = 0x0601, .oscCalibration = false, .bits = &bitlayouts::kATmega603, .menuId = 247},
    DeviceEntry{.type = 0x030009, .name = "ATmega103", .blocks = 135168, .progSize = 131072, .avrEngine = kAtMega, .pageBytes = 256, .completion = kTimed, .chipId = 0x9701, .chipIdOld = 0x0101, .oscCalibration = false, .bits = &bitlayouts::kATmega603, .menuId = 248},
    DeviceEntry{.type = 0x03002A, .name = "ATmega64", .blocks = 67584, .progSize = 65536, .avrEngine = kAtMega, .pageBytes = 256, .chipId = 0x9602, .bits = &bitlayouts::kATmega64, .menuId = 259},
    DeviceEntry{.type = 0x03002B, .name = "ATmega644", .blocks = 67584, .progSize = 65536, .avrEngine = kAtMega, .pageBytes = 256, .chipId = 0x9609, .bits = &bitlayouts::kATmega644, .menuId = 260},
    DeviceEntry{.type = 0x030030, .name = "ATmega128", .blocks = 135168, .progSize = 131072, .avrEngine = kAtMega, .pageBytes = 256, .chipId = 0x9702, .bits = &bitlayouts::kATmega64, .menuId = 261},
    DeviceEntry{.type = 0x030012, .name = "ATtiny12", .blocks = 1088, .progSize = 1024, .avrEngine = kAt90s, .chipId = 0x9005, .bits = &bitlayouts::kATtiny12, .menuId = 262},
    DeviceEntry{.type = 0x030014, .name = "ATtiny15", .blocks = 1088, .progSize = 1024, .avrEngine = kAt90s, .chipId = 0x9006, .bits = &bitlayouts::kATtiny15, .menuId = 263},
    DeviceEntry{.type = 0x030011, .name = "ATtiny22", .blocks = 2176, .progSize = 2048, .avrEngine = kAt90s, .chipId = 0x9106, .oscCalibration = false, .bits = &bitlayouts::kAT90S2343, .menuId = 264},
    DeviceEntry{.type = 0x030083, .name = "ATtiny26", .blocks = 2176, .progSize = 2048, .avrEngine = kAtMega, .pageBytes = 32, .chipId = 0x9109, .bits = &bitlayouts::kATtiny26, .menuId = 265},
    DeviceEntry{.type = 0x030082, .name = "ATtiny28", .blocks = 2048, .progSize = 2048, .avrEngine = kAt90s, .listing = Listing::kByNameOnly, .chipId = 0x9107, .bits = &bitlayouts::kAVRAuto, .menuId = 238},
    DeviceEntry{.type = 0x030084, .name = "ATtiny2313", .blocks = 2176, .progSize = 2048, .avrEngine = kAtMega, .pageBytes = 32, .chipId = 0x910A, .bits = &bitlayouts::kATtiny2313, .menuId = 266},

    // AT89S micro
    DeviceEntry{.type = 0x0A0002, .name = "AT89S8252", .blocks = 10240, .progSize = 8192, .bits = &bitlayouts::kAT89S8252, .menuId = 267},
    DeviceEntry{.type = 0x0A0004, .name = "AT89S53", .blocks = 12288, .progSize = 12288, .bits = &bitlayouts::kAT89S8252, .menuId = 268},

    // PIC 16 micro: program memory holds two bytes per word
    DeviceEntry{.type = 0x050002, .name = "PIC16X83", .blocks = 1088, .progSize = 1024, .programCycleMs = 20, .bits = &bitlayouts::kPIC16X83, .menuId = 269},
    DeviceEntry{.type = 0x050001, .name = "PIC16X84", .blocks = 2112, .progSize = 2048, .programCycleMs = 20, .bits = &bitlayouts::kPIC16X83, .menuId = 270},
    DeviceEntry{.type = 0x0B0000, .name = "PIC168XX Auto", .blocks = kAutoSizeMarker, .progSize = 0, .listing = Listing::kUnlisted},
    DeviceEntry{.type = 0x0B0001, .name = "PIC16F84A", .blocks = 2112, .progSize = 2048, .chipId = 0x0560, .programCycleMs = 8, .bits = &bitlayouts::kPIC16X83, .menuId = 271},
    DeviceEntry{.type = 0x0B0002, .name = "PIC16F870", .blocks = 4160, .progSize = 4096, .chipId = 0x0D00, .bits = &bitlayouts::kPIC16F870, .menuId = 272},
    DeviceEntry{.type = 0x0B0003, .name = "PIC16F871", .blocks = 4160, .progSize = 4096, .chipId = 0x0D20, .bits = &bitlayouts::kPIC16F870, .menuId = 273},
    DeviceEntry{.type = 0x0B0004, .name = "PIC16F872", .blocks = 4160, .progSize = 4096, .chipId = 0x08E0, .bits = &bitlayouts::kPIC16F870, .menuId = 274},
    DeviceEntry{.type = 0x0B0005, .name = "PIC16F873", .blocks = 8320, .progSize = 8192, .chipId = 0x0960, .bits = &bitlayouts::kPIC16F870, .menuId = 275},
    DeviceEntry{.type = 0x0B0006, .name = "PIC16F874", .blocks = 8320, .progSize = 8192, .chipId = 0x0920, .bits = &bitlayouts::kPIC16F870, .menuId = 276},
    DeviceEntry{.type = 0x0B0008, .name = "PIC16F876", .blocks = 16640, .progSize = 16384, .chipId = 0x09E0, .bits = &bitlayouts::kPIC16F870, .menuId = 277},
    DeviceEntry{.type = 0x0B0009, .name = "PIC16F877", .blocks = 16640, .progSize = 16384, .chipId = 0x09A0, .bits = &bitlayouts::kPIC16F870, .menuId = 278},
    DeviceEntry{.type = 0x0B000A, .name = "PIC16F873A", .blocks = 8320, .progSize = 8192, .chipId = 0x0E40, .bits = &bitlayouts::kPIC16F873A, .menuId = 279},
    DeviceEntry{.type = 0x0B000B, .name = "PIC16F874A", .blocks = 8320, .progSize = 8192, .chipId = 0x0E60, .bits = &bitlayouts::kPIC16F873A, .menuId = 280},
    DeviceEntry{.type = 0x0B000C, .name = "PIC16F876A", .blocks = 16640, .progSize = 16384, .chipId = 0x0E00, .bits = &bitlayouts::kPIC16F873A, .menuId = 281},
    DeviceEntry{.type = 0x0B000D, .name = "PIC16F877A", .blocks = 16640, .progSize = 16384, .chipId = 0x0E20, .bits = &bitlayouts::kPIC16F873A, .menuId = 282},
    DeviceEntry{.type = 0x0B0020, .name = "PIC16F627", .blocks = 2176, .progSize = 2048, .chipId = 0x07A0, .bits = &bitlayouts::kPIC16F627, .menuId = 283},
    DeviceEntry{.type = 0x0B0021, .name = "PIC16F628", .blocks = 4224, .progSize = 4096, .chipId = 0x07C0, .bits = &bitlayouts::kPIC16F627, .menuId = 284},

    // PIC 12 micro: program memory only. The PIC12C67x are 14-bit-core
    // parts of 1K and 2K words; the CE parts' data EEPROM is reached only by
    // the running program, not in the programming mode.
    DeviceEntry{.type = 0x0E0004, .name = "PIC12C508", .blocks = 1024, .progSize = 1024, .bits = &bitlayouts::kPIC12C508, .menuId = 219},
    DeviceEntry{.type = 0x0E0005, .name = "PIC12C509", .blocks = 2048, .progSize = 2048, .bits = &bitlayouts::kPIC12C508, .menuId = 220},
    DeviceEntry{.type = 0x0E0008, .name = "PIC12C508A", .blocks = 1024, .progSize = 1024, .bits = &bitlayouts::kPIC12C508, .menuId = 221},
    DeviceEntry{.type = 0x0E0009, .name = "PIC12C509A", .blocks = 2048, .progSize = 2048, .bits = &bitlayouts::kPIC12C508, .menuId = 222},
    DeviceEntry{.type = 0x0E0010, .name = "PIC12E518", .blocks = 1024, .progSize = 1024, .bits = &bitlayouts::kPIC12C508, .menuId = 223},
    DeviceEntry{.type = 0x0E0011, .name = "PIC12E519", .blocks = 2048, .progSize = 2048, .bits = &bitlayouts::kPIC12C508, .menuId = 224},
    DeviceEntry{.type = 0x0E0030, .name = "PIC12C671", .blocks = 2048, .progSize = 2048, .bits = &bitlayouts::kPIC12C671, .menuId = 225},
    DeviceEntry{.type = 0x0E0031, .name = "PIC12C672", .blocks = 4096, .progSize = 4096, .bits = &bitlayouts::kPIC12C671, .menuId = 226},
    DeviceEntry{.type = 0x0E0032, .name = "PIC12CE673", .blocks = 2048, .progSize = 2048, .bits = &bitlayouts::kPIC12C671, .menuId = 227},
    DeviceEntry{.type = 0x0E0033, .name = "PIC12CE674", .blocks = 4096, .progSize = 4096, .bits = &bitlayouts::kPIC12C671, .menuId = 228},

    // ImBus eeprom, bytes
    DeviceEntry{.type = 0x0C0003, .name = "MDA2062", .blocks = 128, .menuId = 229},
    DeviceEntry{.type = 0x0C0004, .name = "NVM3060", .blocks = 512, .menuId = 230},

    // SDE2506 eeprom, bytes
    DeviceEntry{.type = 0x070001, .name = "SDE2506", .blocks = 128, .menuId = 231},

    // X2444 eeprom, 16-bit words; the S2430 is organised in bytes
    DeviceEntry{.type = 0x100001, .name = "S2430", .blocks = 8, .blockSize = 1, .menuId = 285},
    DeviceEntry{.type = 0x100002, .name = "X2444", .blocks = 16, .menuId = 286},
    DeviceEntry{.type = 0x100003, .name = "X2445", .blocks = 16, .menuId = 287},

    // SPI flash, bytes; chip id: the JEDEC id (maker, memory type, capacity).
    // The Auto type holds the largest image; the driver takes the chip's size
    // from its id or its SFDP tables.
    DeviceEntry{.type = 0x140000, .name = "SPI flash Auto", .blocks = 64 << 20, .menuId = 524},
    DeviceEntry{.type = 0x140001, .name = "W25Q16", .blocks = 2 << 20, .chipId = 0xEF4015, .bits = &bitlayouts::kW25Q16, .menuId = 501},
    DeviceEntry{.type = 0x140002, .name = "W25Q32", .blocks = 4 << 20, .chipId = 0xEF4016, .bits = &bitlayouts::kW25Q16, .menuId = 502},
    DeviceEntry{.type = 0x140003, .name = "W25Q64", .blocks = 8 << 20, .chipId = 0xEF4017, .bits = &bitlayouts::kW25Q16, .menuId = 503},
    DeviceEntry{.type = 0x140004, .name = "W25Q128", .blocks = 16 << 20, .chipId = 0xEF4018, .bits = &bitlayouts::kW25Q16, .menuId = 504},
    DeviceEntry{.type = 0x140005, .name = "W25Q256", .blocks = 32 << 20, .chipId = 0xEF4019, .bits = &bitlayouts::kW25Q256, .menuId = 505},
    DeviceEntry{.type = 0x140006, .name = "W25Q512", .blocks = 64 << 20, .chipId = 0xEF4020, .bits = &bitlayouts::kW25Q256, .menuId = 506},
    DeviceEntry{.type = 0x140010, .name = "MX25L3206E", .blocks = 4 << 20, .chipId = 0xC22016, .bits = &bitlayouts::kMX25L3206E, .menuId = 507},
    DeviceEntry{.type = 0x140011, .name = "MX25L6406E", .blocks = 8 << 20, .chipId = 0xC22017, .bits = &bitlayouts::kMX25L3206E, .menuId = 508},
    DeviceEntry{.type = 0x140012, .name = "MX25L12835F", .blocks = 16 << 20, .chipId = 0xC22018, .bits = &bitlayouts::kMX25L3206E, .menuId = 509},
    DeviceEntry{.type = 0x140013, .name = "MX25L25635F", .blocks = 32 << 20, .chipId = 0xC22019, .bits = &bitlayouts::kMX25L3206E, .menuId = 510},
    DeviceEntry{.type = 0x140020, .name = "GD25Q32", .blocks = 4 << 20, .chipId = 0xC84016, .bits = &bitlayouts::kW25Q16, .menuId = 511},
    DeviceEntry{.type = 0x140021, .name = "GD25Q64", .blocks = 8 << 20, .chipId = 0xC84017, .bits = &bitlayouts::kW25Q16, .menuId = 512},
    DeviceEntry{.type = 0x140022, .name = "GD25Q128", .blocks = 16 << 20, .chipId = 0xC84018, .bits = &bitlayouts::kW25Q16, .menuId = 513},
    DeviceEntry{.type = 0x140030, .name = "EN25Q32", .blocks = 4 << 20, .chipId = 0x1C3016, .bits = &bitlayouts::kEN25Q32, .menuId = 514},
    DeviceEntry{.type = 0x140031, .name = "EN25Q64", .blocks = 8 << 20, .chipId = 0x1C3017, .bits = &bitlayouts::kEN25Q32, .menuId = 515},
    DeviceEntry{.type = 0x140032, .name = "EN25Q128", .blocks = 16 << 20, .chipId = 0x1C3018, .bits = &bitlayouts::kEN25Q32, .menuId = 516},
    DeviceEntry{.type = 0x140040, .name = "SST25VF016B", .blocks = 2 << 20, .chipId = 0xBF2541, .bits = &bitlayouts::kSST25VF016B, .menuId = 517},
    DeviceEntry{.type = 0x140041, .name = "SST25VF032B", .blocks = 4 << 20, .chipId = 0xBF254A, .bits = &bitlayouts::kSST25VF016B, .menuId = 518},
    DeviceEntry{.type = 0x140050, .name = "AT25DF321", .blocks = 4 << 20, .chipId = 0x1F4700, .bits = &bitlayouts::kAT25DF321, .menuId = 519},
    DeviceEntry{.type = 0x140051, .name = "AT25DF641", .blocks = 8 << 20, .chipId = 0x1F4800, .bits = &bitlayouts::kAT25DF321, .menuId = 520},
    DeviceEntry{.type = 0x140060, .name = "IS25LP064", .blocks = 8 << 20, .chipId = 0x9D6017, .bits = &bitlayouts::kMX25L3206E, .menuId = 521},
    DeviceEntry{.type = 0x140061, .name = "IS25LP128", .blocks = 16 << 20, .chipId = 0x9D6018, .bits = &bitlayouts::kMX25L3206E, .menuId = 522},
    DeviceEntry{.type = 0x140062, .name = "IS25LP256", .blocks = 32 << 20, .chipId = 0x9D6019, .bits = &bitlayouts::kMX25L3206E, .menuId = 523},
};

// The shared image buffer holds every chip but the SPI flash.
constexpr int32_t kImageBytes = 135168;
// The SPI flash chips have images of their own, up to 64 MiB.
constexpr int32_t kFlashImageBytes = 64 << 20;

constexpr const DeviceFamily* FamilyOf(int family)
{
    for (const DeviceFamily& f : kFamilies)
        if (f.family == family)
            return &f;
    return nullptr;
}

constexpr int32_t EntryBlockSize(const DeviceEntry& e)
{
    if (e.blockSize != 0)
        return e.blockSize;
    const DeviceFamily* f = FamilyOf(GetFamily(e.type));
    return f ? f->blockSize : 0;
}

// The catalogue's own consistency, checked when it is compiled.
constexpr bool CatalogueIsConsistent()
{
    int familyIndex = 0;
    int inFamily = 0;
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        const DeviceEntry& e = kCatalogue[i];
        // Entries follow the family order, each family in one run.
        while (familyIndex < static_cast<int>(kFamilies.size()) &&
               kFamilies[familyIndex].family != GetFamily(e.type)) {
            ++familyIndex;
            inFamily = 0;
        }
        if (familyIndex == static_cast<int>(kFamilies.size()))
            return false;
        if (++inFamily > kMaxTypesPerFamily)
            return false;
        if (MakeDeviceType(GetFamily(e.type), GetSubtype(e.type)) != e.type)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kCatalogue[j].type == e.type)
                return false;
        const int32_t bytes = e.blocks * EntryBlockSize(e);
        const int32_t limit = GetFamily(e.type) == kFamilySpiFlash ? kFlashImageBytes : kImageBytes;
        if (e.blocks <= 0 || bytes > limit || e.progSize > bytes || e.progSize < 0)
            return false;
        if ((e.avrEngine != AvrEngine::kNone) != (GetFamily(e.type) == kFamilyAt90sxx))
            return false;
        if (GetFamily(e.type) == kFamilyAt90sxx && (e.avrEngine == AvrEngine::kAtMega) != (e.pageBytes > 0))
            return false;
        // A type the user can name has its own Device menu entry.
        if ((e.menuId > 0) != (e.listing != Listing::kUnlisted) || e.menuId < 0)
            return false;
        for (std::size_t j = 0; e.menuId > 0 && j < i; ++j)
            if (kCatalogue[j].menuId == e.menuId)
                return false;
        if (e.lockBitsFirst && e.bits == nullptr)
            return false;
        if (e.pageBytes & (e.pageBytes - 1))   // page writes need a power of two
            return false;
        // A chip's answer names one type of its family.
        for (int32_t id : {e.chipId, e.chipIdOld}) {
            if (id < -1 || id > (GetFamily(e.type) == kFamilySpiFlash ? 0xFFFFFF : 0xFFFF))
                return false;
            for (std::size_t j = 0; id >= 0 && j < i; ++j)
                if (GetFamily(kCatalogue[j].type) == GetFamily(e.type) &&
                    (kCatalogue[j].chipId == id || kCatalogue[j].chipIdOld == id))
                    return false;
        }
        if (e.chipIdOld >= 0 && (e.chipId < 0 || e.chipIdOld == e.chipId))
            return false;
    }
    return true;
}
static_assert(CatalogueIsConsistent());
static_assert(kCatalogue.size() == 135 && kFamilies.size() == 19);

constexpr bool EveryFamilyHasEntries()
{
    for (const DeviceFamily& f : kFamilies) {
        bool any = false;
        for (const DeviceEntry& e : kCatalogue)
            any = any || GetFamily(e.type) == f.family;
        if (!any)
            return false;
    }
    return true;
}
static_assert(EveryFamilyHasEntries());

constexpr bool AutoEntriesCarryMarker()
{
    for (int family : {kFamilyE24xx, kFamilyAt90sxx, kFamilyPic168xx}) {
        bool found = false;
        for (const DeviceEntry& e : kCatalogue)
            if (e.type == MakeDeviceType(family, 0))
                found = e.blocks * EntryBlockSize(e) == kAutoSizeMarker;
        if (!found)
            return false;
    }
    return true;
}
static_assert(AutoEntriesCarryMarker());

bool EqualIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// Entries of one family in array order, limited to the searched length.
std::span<const DeviceEntry> EntriesOf(int family)
{
    std::size_t first = 0;
    while (first < kCatalogue.size() && GetFamily(kCatalogue[first].type) != family)
        ++first;
    std::size_t last = first;
    while (last < kCatalogue.size() && GetFamily(kCatalogue[last].type) == family &&
           last - first < static_cast<std::size_t>(kMaxTypesPerFamily))
        ++last;
    return std::span<const DeviceEntry>(kCatalogue).subspan(first, last - first);
}

// Exact family and subtype: an out-of-range value never aliases another entry.
const DeviceEntry* FindEntry(int family, int subtype)
{
    if (family <= 0 || family > 0x7FFF || subtype < 0 || subtype > 0x7FFF)
        return nullptr;
    return FindDeviceEntry(MakeDeviceType(family, subtype));
}

}  // namespace

std::span<const DeviceFamily> DeviceFamilies()
{
    return kFamilies;
}

std::span<const DeviceEntry> DeviceCatalogue()
{
    return kCatalogue;
}

const DeviceFamily* FindDeviceFamily(int family)
{
    return FamilyOf(family);
}

const DeviceEntry* FindDeviceEntry(int32_t type)
{
    const int index = GetTypeIndex(type);
    return index < 0 ? nullptr : &EntriesOf(GetFamily(type))[static_cast<std::size_t>(index)];
}

int GetTypeIndex(int32_t type)
{
    const std::span<const DeviceEntry> entries = EntriesOf(GetFamily(type));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].type == type)
            return static_cast<int>(i);
    return -1;
}

int GetTypeSize(int family, int subtype)
{
    const DeviceEntry* e = FindEntry(family, subtype);
    return e ? e->blocks : 0;
}

int GetTypeAddrSize(int family, int subtype)
{
    const DeviceEntry* e = FindEntry(family, subtype);
    if (!e)
        return -1;
    return e->addrSize != 0 ? e->addrSize : e->blocks;
}

int GetTypeProgSize(int family, int subtype)
{
    const DeviceEntry* e = FindEntry(family, subtype);
    return e ? e->progSize : 0;
}

const char* GetTypeName(int family, int subtype)
{
    const DeviceEntry* e = FindEntry(family, subtype);
    return e ? e->name : nullptr;
}

const char* GetTypeNameById(int32_t type)
{
    const DeviceEntry* e = FindDeviceEntry(type);
    return e ? e->name : nullptr;
}

int32_t GetTypeFromSize(int family, int blocks)
{
    if (family <= 0 || family > 0x7FFF)
        return -1;
    for (const DeviceEntry& e : EntriesOf(family))
        if (e.blocks == blocks)
            return e.type;
    return -1;
}

int32_t GetTypeFromChipId(int family, int chipId)
{
    if (family <= 0 || family > 0x7FFF || chipId < 0)
        return -1;
    for (const DeviceEntry& e : EntriesOf(family))
        if (e.chipId == chipId || e.chipIdOld == chipId)
            return e.type;
    return -1;
}

// Families are searched in menu order, so the 16-bit Microwire names win
// over the 8-bit ones.
// Families whose part names repeat those of another family; the organisation
// after the part name tells them apart. The bare name keeps the first family.
struct NameSuffix {
    int family;
    const char* suffix;
};
constexpr NameSuffix kNameSuffixes[] = {{kFamilyAt93cxx, "x16"}, {kFamilyAt93cxx8, "x8"}};

const char* SuffixOf(int family)
{
    for (const NameSuffix& s : kNameSuffixes)
        if (s.family == family)
            return s.suffix;
    return nullptr;
}

int32_t GetTypeFromName(const char* text)
{
    if (!text)
        return -1;
    for (const DeviceFamily& f : kFamilies)
        for (const DeviceEntry& e : EntriesOf(f.family))
            if (e.listing != Listing::kUnlisted && EqualIgnoringCase(e.name, text))
                return e.type;
    for (const NameSuffix& s : kNameSuffixes)
        for (const DeviceEntry& e : EntriesOf(s.family))
            if (e.listing != Listing::kUnlisted && EqualIgnoringCase((std::string(e.name) + s.suffix).c_str(), text))
                return e.type;
    return -1;
}

std::string GetTypeUniqueName(int32_t type)
{
    const DeviceEntry* e = FindDeviceEntry(type);
    if (!e)
        return "";
    const char* suffix = SuffixOf((type >> 16) & 0x7FFF);
    if (GetTypeFromName(e->name) == type || suffix == nullptr)
        return e->name;
    return std::string(e->name) + suffix;
}

int GetFamilyBlockSize(int family)
{
    const DeviceFamily* f = FamilyOf(family);
    return f ? f->blockSize : 0;
}

int GetTypeBlockSize(int family, int subtype)
{
    const DeviceEntry* e = FindEntry(family, subtype);
    return e ? EntryBlockSize(*e) : 0;
}

int GetFamilyDefaultSubtype(int family)
{
    const DeviceFamily* f = FamilyOf(family);
    return f ? f->defaultSubtype : 0;
}
