// What the SPI flash driver needs of each part beyond its size and id: the
// erase sizes it offers, how it programs, the datasheet maximum of each busy
// time, where its status register keeps the block protection, and its
// supply. One record per catalogue type of the SPI flash family.
#pragma once

#include <cstdint>

// Where the block protection bits sit.
enum class FlashProtection : uint8_t {
  kBp3TbSecCmp,  // BP2..BP0 in bits 4..2, TB bit 5, SEC bit 6; CMP in status 2 bit 6
  kBp4TbCmp,     // BP3..BP0 in bits 5..2, TB bit 6; CMP in status 2 bit 6
  kBpOnly,       // protection bits in mask; any one set is taken to protect the whole chip
};

inline constexpr int kErase4K = 1, kErase32K = 2, kErase64K = 4;

struct SpiFlashFacts {
  int32_t type;
  int eraseSizes;         // kErase4K | kErase32K | kErase64K
  int programBytes;       // 256: page program; 1: one byte per PAGE PROGRAM (SST25)
  int programMaxUs;       // tPP (or tBP) maximum
  int sectorEraseMaxMs;   // 4 KiB
  int block32EraseMaxMs;
  int block64EraseMaxMs;
  int chipEraseMaxMs;
  int statusWriteMaxMs;   // tW
  FlashProtection protection;
  uint8_t protectMask;    // status 1 bits that protect (BP, TB, SEC)
  bool hasStatus2;        // status 2 readable with 0x35, written with status 1
  const char* supply;
  // Bytes of the factory unique id that READ UNIQUE ID (0x4B, four bytes of
  // address and dummy, then the id) answers; 0 for a part without one.
  int uniqueIdBytes = 0;
  bool ewsrBeforeStatusWrite = false;  // EWSR (0x50), not WREN, opens the status register
};

// The type that takes the chip's part from its JEDEC id or SFDP tables.
inline constexpr int32_t kSpiFlashAuto = 0x140000;

// Null when the type is not an SPI flash of the catalogue.
const SpiFlashFacts* FindSpiFlashFacts(int32_t type);

// For a chip known by its SFDP tables alone: each busy maximum the slowest
// of the catalogue, every erase size, 256-byte pages, and BP bits in status
// bits 5..2 taken to protect the whole chip.
SpiFlashFacts SlowestSpiFlashFacts();
