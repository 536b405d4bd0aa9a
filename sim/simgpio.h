// The simulated GPIO chip: the socket on the lines of the GPIOPins pin map,
// each inverted line through an inverter, except the reset line, which
// reaches the chip's reset pin as it is (AVR and AT89S read that pin). A
// line released as an input (the I2C data line) is pulled up, or down by
// a pull-down bias. It runs on a modelled clock: each line request (set,
// get, a change of direction) costs SimGPIORequestUs (default 3 µs), holds
// pass on the same clock, and so do the chip's busy times and the trace.
#pragma once

#include <cstdint>
#include <memory>

#include "ports/gpiochip.h"
#include "ports/ftdipins.h"
#include "sim/simclock.h"

class SimGpioClock : public SimClock {
 public:
  SimTime Now() const override { return now; }
  void Advance(int64_t ns) { now += ns; }
  int64_t requests = 0;   // line requests made

 private:
  SimTime now = 1;
};
SimGpioClock& SimGpioChipClock();

inline constexpr int kSimGpioLines = 54;   // as a Raspberry Pi's first chip
inline constexpr int kSimGpioDefaultRequestUs = 3;

std::unique_ptr<GpioChip> MakeSimGpioChip(const PinMap& pins, GpioBias bias);
