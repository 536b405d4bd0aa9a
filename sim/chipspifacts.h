// Datasheet summary of every SPI EEPROM the simulator models: one record per
// part, shared by all 25xxx models. Sizes in bytes, times in microseconds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct SpiChipFacts {
  const char* part;            // SimChip part name
  int sizeBytes;
  int pageBytes;               // page buffer; a WRITE wraps inside it
  int addressBytes;            // address bytes after the instruction
  bool a8InInstruction;        // bit 3 of READ / WRITE is address bit 8
  uint8_t statusNonvolatile;   // status bits WRSR writes (BP1, BP0, WPEN)
  int writeCycleUs;            // tWC: the busy bit is set while it runs; typical
  int writeCycleMaxUs;         // and maximum
  const char* note;
};

// Status register bits.
inline constexpr uint8_t kSpiStatusBusy = 0x01;   // write in progress
inline constexpr uint8_t kSpiStatusWel = 0x02;    // write enable latch
inline constexpr uint8_t kSpiStatusBp = 0x0C;     // BP1, BP0
inline constexpr uint8_t kSpiStatusWpen = 0x80;

std::span<const SpiChipFacts> SpiChipTable();
// Null when the part is not in the table (names compare ignoring case).
const SpiChipFacts* FindSpiChip(const std::string& part);

// Tests shorten the write cycle of every SPI model; a negative value restores
// the datasheet times (typical or maximum, SetSimBusyTimes). Process-wide.
void SetSpiWriteCycleOverrideUs(int us);
int SpiWriteCycleUs(const SpiChipFacts& facts);
