// Datasheet summary of every I2C memory the simulator models: one record per
// part, shared by all I2C chip models. Sizes in bytes, times in microseconds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// How a part differs from a plain 24xx array.
enum class I2CChipKind : uint8_t {
  kPlain,
  // The byte after START carries the word address (bits 7-1) and R/W; there
  // is no device address (2401 in its second wiring).
  kNoDeviceAddress,
  // Block-lock parts: a write enable latch and a write-protect register
  // (WPR) reached by a byte write to the highest address.
  kBlockLock,
  // A word address with bit 15 set reaches the security and high-endurance
  // settings instead of the array.
  kConfigRegister,
  // Serial configuration memories: data bytes travel least significant bit
  // first, word address bytes most significant bit first.
  kLsbFirstData,
};

struct I2CChipFacts {
  const char* part;           // SimChip part name
  int sizeBytes;
  int pageBytes;              // page buffer; a page write wraps inside it
  int addressBytes;           // word address bytes after the device address
  uint8_t fixedBits;          // device-address bits that must equal kI2CDeviceCode
  uint8_t bankBits;           // device-address bits that carry high memory address bits
  uint8_t pinBits;            // device-address bits compared with the address pins
  int writeCycleUs;           // tWR: no acknowledge while it runs; typical
  int writeCycleMaxUs;        // and maximum
  I2CChipKind kind;
  bool counterWrapsInBank;    // 8-bit address counter: sequential reads wrap in 256 bytes
  const char* note;
};

// Device-address bits that are fixed, bank or pin bits are don't-care bits.
inline constexpr uint8_t kI2CDeviceCode = 0xA0;

std::span<const I2CChipFacts> I2CChipTable();
// Null when the part is not in the table (names compare ignoring case).
const I2CChipFacts* FindI2CChip(const std::string& part);

// Tests shorten the write cycle of every I2C model; a negative value restores
// the datasheet times (typical or maximum, SetSimBusyTimes). Process-wide.
void SetI2CWriteCycleOverrideUs(int us);
int I2CWriteCycleUs(const I2CChipFacts& facts);
