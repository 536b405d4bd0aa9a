// AVR microcontroller models for the simulated socket: the serial
// programming interface as the datasheets describe it, held in programming
// mode while RESET is asserted. Instructions are four bytes, sampled on the
// rising SCK edge, answered on MISO from the falling edge; the chip echoes
// the Programming Enable byte only when it is in step. The parts differ in
// one shared table of chip facts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/simchip.h"

class SimChipRegistry;

enum class AvrChipKind : uint8_t {
  // AT90S1200/2313/4414/8515: byte-wise flash, lock bits that cannot be
  // read (a fully locked part answers 0x00 0x01 0x02 as its signature), no fuses.
  kClassic,
  // AT90S2323/2343/4434/8535: as kClassic, plus one read instruction for
  // the lock bits (bits 7, 6), SPIEN (bit 5) and FSTRT (bit 0) and a
  // write instruction for FSTRT.
  kClassicFuse,
  // AT90S2333/4433: as kClassic, plus Read Lock Bits (bits 2, 1), Read Fuse
  // Bits (SPIEN bit 5, BODLEVEL, BODEN, CKSEL2-0) and a fuse write instruction.
  kClassicFuseByte,
  // The ATmegas: paged flash, six lock bits, fuse bytes, calibration bytes.
  kMega,
};

struct AvrChipFacts {
  const char* part;
  uint8_t signature1, signature2;  // byte 0 is 0x1E
  int flashBytes;
  int eepromBytes;
  int pageBytes;                   // flash page of a kMega part
  AvrChipKind kind;
  bool echoesEnable;               // the AT90S1200 does not echo 0x53
  bool pollable;                   // a byte being written reads a busy value
  int fuseBytes;                   // kMega: 2 (low, high) or 3 (and extended)
  uint8_t fuseDefault[3];          // as the chip stores them (0 = programmed)
  uint8_t fuseExists[3];           // bits that exist; the others read 1
  uint8_t calibration[4];
  // Busy times, typical and maximum: flash byte (classic) or page (mega),
  // EEPROM byte, chip erase, lock and fuse writes.
  struct Busy {
    int flashUs, eepromUs, eraseUs, fuseUs;
  };
  Busy typical;
  Busy maximum;
};

std::span<const AvrChipFacts> AvrChipTable();
// Null when the part is not in the table (names compare ignoring case).
const AvrChipFacts* FindAvrChip(const std::string& part);

// Tests shorten every busy time of the AVR models; a negative value restores
// the datasheet times (typical or maximum, SetSimBusyTimes). Process-wide.
void SetAvrBusyOverrideUs(int us);

// What the models saw that a real chip would not accept (an instruction sent
// while the chip is busy, a write to a locked part ...): process-wide, for the tests.
const std::vector<std::string>& AvrModelViolations();
// Programming events in order ("erase", "flash 12=AB", "page 40", "eeprom 3=01",
// "lock E9", "fuse-low E1", ...), process-wide, for the tests.
const std::vector<std::string>& AvrModelEvents();
void ClearAvrModelRecords();

// Registers every part of the table, plus "<part>-SKEW": a part whose
// instruction framing after each reset is seven bits out of step.
void RegisterAvrChips(SimChipRegistry& registry);
