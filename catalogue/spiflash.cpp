#include "catalogue/spiflash.h"

#include <algorithm>
#include <array>

namespace {

constexpr auto kWinbond3 = FlashProtection::kBp3TbSecCmp;
constexpr auto kWinbond4 = FlashProtection::kBp4TbCmp;
constexpr auto kBpOnly = FlashProtection::kBpOnly;
constexpr int kAll = kErase4K | kErase32K | kErase64K;
constexpr int kNo32K = kErase4K | kErase64K;

// Maxima from the makers' datasheets (W25QxxJV, MX25L3206E/6406E/12835F/
// 25635F, GD25QxxC, EN25Qxx, SST25VF016B/032B, AT25DF321/641, IS25LPxxx);
// where a series covers several revisions the slowest is taken. The
// MX25L3206E and 6406E, and the EN25Q parts, have no 32 KiB erase (0x52 is a
// 64 KiB erase on the MX25L3206E). The SST25VF032B opens its status
// register with EWSR only.
// clang-format off
constexpr std::array kFacts = {
    //            type      erase  prog  tPP µs  4K ms 32K ms 64K ms  chip ms  tW ms  protection mask  sr2    supply       uid
    SpiFlashFacts{0x140001, kAll,   256,   3000,  400, 1600, 2000,   25000, 15, kWinbond3, 0x7C, true,  "2.7-3.6 V",  8},  // W25Q16
    SpiFlashFacts{0x140002, kAll,   256,   3000,  400, 1600, 2000,   50000, 15, kWinbond3, 0x7C, true,  "2.7-3.6 V",  8},  // W25Q32
    SpiFlashFacts{0x140003, kAll,   256,   3000,  400, 1600, 2000,  100000, 15, kWinbond3, 0x7C, true,  "2.7-3.6 V",  8},  // W25Q64
    SpiFlashFacts{0x140004, kAll,   256,   3000,  400, 1600, 2000,  200000, 15, kWinbond3, 0x7C, true,  "2.7-3.6 V",  8},  // W25Q128
    SpiFlashFacts{0x140005, kAll,   256,   3000,  400, 1600, 2000,  400000, 15, kWinbond4, 0x7C, true,  "2.7-3.6 V",  8},  // W25Q256
    SpiFlashFacts{0x140006, kAll,   256,   3000,  400, 1600, 2000, 1000000, 15, kWinbond4, 0x7C, true,  "2.7-3.6 V",  8},  // W25Q512
    SpiFlashFacts{0x140010, kNo32K, 256,   5000,  300,    0, 2000,   80000, 100, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // MX25L3206E
    SpiFlashFacts{0x140011, kNo32K, 256,   5000,  300,    0, 2000,  100000, 100, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // MX25L6406E
    SpiFlashFacts{0x140012, kAll,   256,   3000,  400, 1000, 2000,  150000, 40, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // MX25L12835F
    SpiFlashFacts{0x140013, kAll,   256,   3000,  400, 1000, 2000,  300000, 40, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // MX25L25635F
    SpiFlashFacts{0x140020, kAll,   256,   2400,  400,  800, 1200,   80000, 30, kWinbond3, 0x7C, true,  "2.7-3.6 V", 16},  // GD25Q32
    SpiFlashFacts{0x140021, kAll,   256,   2400,  400,  800, 1200,  100000, 30, kWinbond3, 0x7C, true,  "2.7-3.6 V", 16},  // GD25Q64
    SpiFlashFacts{0x140022, kAll,   256,   2400,  400,  800, 1200,  200000, 30, kWinbond3, 0x7C, true,  "2.7-3.6 V", 16},  // GD25Q128
    SpiFlashFacts{0x140030, kNo32K, 256,   5000,  300,    0, 2000,   80000, 15, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // EN25Q32
    SpiFlashFacts{0x140031, kNo32K, 256,   5000,  300,    0, 2000,  100000, 15, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // EN25Q64
    SpiFlashFacts{0x140032, kNo32K, 256,   5000,  300,    0, 2000,  200000, 15, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // EN25Q128
    SpiFlashFacts{0x140040, kAll,     1,     10,   25,   25,   25,      50, 10, kBpOnly,   0x3C, false, "2.7-3.6 V",  0},  // SST25VF016B
    SpiFlashFacts{0x140041, kAll,     1,     10,   25,   25,   25,      50, 10, kBpOnly,   0x3C, false, "2.7-3.6 V",  0, true},  // SST25VF032B
    SpiFlashFacts{0x140050, kAll,   256,   5000,  200,  600,  950,   56000, 20, kBpOnly,   0x0C, false, "2.7-3.6 V",  0},  // AT25DF321
    SpiFlashFacts{0x140051, kAll,   256,   5000,  200,  600,  950,   84000, 20, kBpOnly,   0x0C, false, "2.7-3.6 V",  0},  // AT25DF641
    SpiFlashFacts{0x140060, kAll,   256,   1000,  300,  500, 1000,   90000, 15, kBpOnly,   0x3C, false, "2.3-3.6 V", 16},  // IS25LP064
    SpiFlashFacts{0x140061, kAll,   256,   1000,  300,  500, 1000,  180000, 15, kBpOnly,   0x3C, false, "2.3-3.6 V", 16},  // IS25LP128
    SpiFlashFacts{0x140062, kAll,   256,   1000,  300,  500, 1000,  360000, 15, kBpOnly,   0x3C, false, "2.3-3.6 V", 16},  // IS25LP256
};
// clang-format on

}  // namespace

const SpiFlashFacts* FindSpiFlashFacts(int32_t type) {
  for (const SpiFlashFacts& f : kFacts)
    if (f.type == type) return &f;
  return nullptr;
}

SpiFlashFacts SlowestSpiFlashFacts() {
  SpiFlashFacts s{kSpiFlashAuto, kAll, 256, 0, 0, 0, 0, 0, 0, kBpOnly, 0x3C, false, "", 0};
  for (const SpiFlashFacts& f : kFacts) {
    s.programMaxUs = std::max(s.programMaxUs, f.programMaxUs);
    s.sectorEraseMaxMs = std::max(s.sectorEraseMaxMs, f.sectorEraseMaxMs);
    s.block32EraseMaxMs = std::max(s.block32EraseMaxMs, f.block32EraseMaxMs);
    s.block64EraseMaxMs = std::max(s.block64EraseMaxMs, f.block64EraseMaxMs);
    s.chipEraseMaxMs = std::max(s.chipEraseMaxMs, f.chipEraseMaxMs);
    s.statusWriteMaxMs = std::max(s.statusWriteMaxMs, f.statusWriteMaxMs);
  }
  return s;
}
