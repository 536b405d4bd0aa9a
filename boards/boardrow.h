// A board as a row of data: which line of its transport each role is (clock,
// data out, data in, reset or select, power, the test loop), each with the
// board's own inversion, and the times its test goes by. The fixed boards
// are rows written here; a user's pin map is read into the same row.
#pragma once

#include "ports/ftdipins.h"

// A line of the transport and whether the board inverts it; line -1: not wired.
struct BoardPin {
  int line = -1;
  bool inverted = false;
};

// The roles by name, for rows written by hand.
struct BoardWiring {
  BoardPin clock, dataOut, dataIn, reset, power, testOut, testIn;
};

constexpr PinMap WiredLines(const BoardWiring& w) {
  PinMap m;
  const BoardPin pins[PinMap::kRoles] = {w.clock, w.dataOut, w.dataIn, w.reset, w.power, w.testOut, w.testIn};
  for (int r = 0; r < PinMap::kRoles; ++r) {
    m.pin[r] = pins[r].line;
    m.inverted[r] = pins[r].inverted;
  }
  return m;
}

struct BoardRow {
  PinMap lines;
  int powerSettleMs = 0;        // the supply off this long before the loop is tried
  long loopSettleUs = 10;       // the loop settles within this
  bool picDataAsGiven = true;   // the PIC data line driven as given, else through the board's inverter

  // The supply is the reset line's (the serial boards): switched on, reset is raised.
  constexpr bool PowerIsReset() const {
    return lines.Has(PinMap::kPower) && lines.pin[PinMap::kPower] == lines.pin[PinMap::kReset];
  }
  constexpr bool HasTestLoop() const { return lines.Has(PinMap::kTestOut) && lines.Has(PinMap::kTestIn); }
};
