// AT89S8252 and AT89S53 models for the simulated socket: the serial
// programming interface of the datasheets, active while RST is held high.
// Instructions are three bytes sampled on the rising SCK edge; a read's
// answer is shifted out on MISO in the third byte. Byte writes erase the
// byte themselves and are confirmed by data polling; nothing but Programming
// Enable is obeyed before programming is enabled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SimChipRegistry;

struct At89sChipFacts {
  const char* part;
  int codeBytes;
  int dataBytes;       // 0: no data EEPROM
  bool a13InOpcode;    // bit 2 of the first byte is code address bit 13 (no data memory)
  int writeUs;         // self-timed byte write: typical
  int writeMaxUs;      // and maximum
  int eraseUs;         // chip erase
};

// Null when the part is not modelled (names compare ignoring case).
const At89sChipFacts* FindAt89sChip(const std::string& part);

// Tests shorten every busy time; a negative value restores the datasheet
// times (typical or maximum, SetSimBusyTimes). Process-wide.
void SetAt89sBusyOverrideUs(int us);

// What a real chip would not accept (an instruction while busy, an unknown
// opcode, an address beyond the memory ...). Process-wide, for the tests.
const std::vector<std::string>& At89sModelViolations();
// Programming events in order ("enable", "erase", "code 0012=AB", "data 003=01",
// "lock 1F", "refused code 0012" ...). Process-wide, for the tests.
const std::vector<std::string>& At89sModelEvents();
void ClearAt89sModelRecords();

void RegisterAt89sChips(SimChipRegistry& registry);
