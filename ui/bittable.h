// The security (lock) and configuration (fuse) bits of every device type
// the bits dialog can edit, as the catalogue lays them out, and what the
// chosen bits mean.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "catalogue/bitlayout.h"

struct BitRecord {
  int32_t type;
  const char* name;                   // the catalogue's name of the type
  BitGroup lock[4];
  BitGroup fuse[4];
};

// The "2464/2465": block protection fields instead of bit boxes (its
// catalogue entry says so: configRegister).
inline constexpr int32_t kType2464Blocks = 0x020020;
// The type's configuration bits are a register edited as block fields.
bool TypeHasBitBlocks(int32_t type);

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
// A fuse or lock bit that is set (programmed) reads 0 on the chip; an SPI
// flash's status register holds a set bit as 1, as its datasheet prints it.
bool ChipBitsInverted(int32_t type);
// A group's byte as the chip stores it, from the byte of its boxes (1 = set).
uint8_t ChipByteOf(int32_t type, bool lock, int group, unsigned boxes);
