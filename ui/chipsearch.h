// Finding a chip for the window: the search field's choices for a marking
// or part of a name, and whether the selected interface's board can
// program the chosen family at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChipChoice {
  int32_t type;
  std::string label;  // "24256  (I2C Bus 16bit eeprom)"
};

// The types a marking names, best first; when the text is no marking, the
// offered types whose name contains it (letter case ignored). At most limit.
std::vector<ChipChoice> SearchChips(const std::string& text, size_t limit = 24);
std::string ChipChoiceLabel(int32_t type);

// Empty when the board of the interface type can program the type's family;
// otherwise which boards can ("PIC 16 micro needs a Serix or JDM board").
std::string InterfaceHint(int interfaceType, int32_t type);

// Commands a chip offers only when it has what they work on.
bool TypeHasBits(int32_t type);
bool TypeHasCalibration(int32_t type);
