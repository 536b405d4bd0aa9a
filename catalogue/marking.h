// Chip markings as printed on the package ("AT24C256", "24LC256-I/P",
// "ATMEGA8-16PU", "PIC16F84A-04/P") read back to catalogue types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The catalogued types the marking names, best first; several when the
// marking leaves the choice open (a 93C46 with an ORG pin serves both
// organisations). Empty when no catalogued part carries that marking: a
// near name (24C1024, ATmega88, PIC16F628A) never stands in for another chip.
std::vector<int32_t> TypesForMarking(const std::string& marking);
// A marking as TypesForMarking compares it: without blanks, upper case.
std::string NormalisedMarking(const std::string& marking);
