// What is wired to which pin of a bit-bang device (an FTDI chip's D0..D7 or
// a GPIO chip's line offsets), each pin with its own polarity: the FTDIPins
// and GPIOPins settings.
#pragma once

#include <cstdint>
#include <string>

struct PinMap {
  enum Role { kClock, kDataOut, kDataIn, kReset, kPower, kTestOut, kTestIn, kRoles };
  int pin[kRoles] = {-1, -1, -1, -1, -1, -1, -1};
  bool inverted[kRoles] = {};

  constexpr bool Has(Role r) const { return pin[r] >= 0; }
};

// The role words of the setting, in Role order: clock, data-out, data-in,
// reset, power, test-out, test-in.
const char* PinRoleWord(int role);

// "clock=D0 data-out=D2 data-in=D3 reset=!D4": words separated by blanks or
// commas, '!' before a pin inverts it. FTDI pins are D0..D7 or the FT232R's
// names (TXD RXD RTS CTS DTR DSR DCD RI); maxPin bounds numeric pins (GPIO
// line offsets, 0..maxPin). Empty text on success, else what is wrong.
std::string ParsePinMap(const std::string& text, bool ftdiNames, int maxPin, PinMap* out);
std::string PinMapText(const PinMap& map, bool ftdiNames);

// The FT232R breakout wiring when FTDIPins is empty.
PinMap DefaultFtdiPinMap();
