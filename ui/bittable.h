// The compiled-in layout of the security (lock) and configuration (fuse)
// bits of every device type the bits dialog can edit: per type, four lock
// and four fuse byte groups, each with the mask of its selectable bits and
// the names of its eight bits.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// One byte of a lock or fuse value. Group 0 holds bits 31-24, group 3 bits 7-0.
struct BitGroup {
  uint8_t mask = 0;                   // a set bit makes its box selectable; 0 hides the group
  const char* labels[8] = {};         // bit 7 first; nullptr shows the bit number
};

struct BitRecord {
  int32_t type;
  const char* name;                   // the catalogue's name of the type
  BitGroup lock[4];
  BitGroup fuse[4];
};

// The "2464/2465": block protection fields instead of bit boxes.
inline constexpr int32_t kType2464Blocks = 0x020020;

std::span<const BitRecord> BitTable();
// The record of a type, nullptr when the type has none.
const BitRecord* FindBitRecord(int32_t type);
// The text of a box: its label, or " 7" ... " 0" without one.
const char* BitLabel(const BitGroup& group, int bit);

// What the chosen bits mean where a field can be read from the bit names
// (the AVR clock source); one line per field, empty when there is nothing to say.
std::string FuseMeanings(int32_t type, uint32_t fuse);
// A warning when the fuse value would shut serial programming out (SPIEN
// unprogrammed, RSTDISBL or DWEN programmed, a clock source that needs a
// crystal, resonator, RC or clock from outside); empty when none applies.
std::string LockoutWarning(int32_t type, uint32_t fuse);

// The bits of a group's byte as the chip stores it: a PIC's configuration
// word has 14 bits, so its group 2 holds six; every other group has eight.
uint8_t ChipByteMask(int32_t type, bool lock, int group);
