// The simulated kernel bus devices: an I2C adapter and an SPI device with
// the socket on their bus, bit by bit on the chip's wires. They run on a
// modelled clock: each transfer costs kSimNativeTransferUs, every bit its
// clock period (I2C at the kernel's default 100 kHz, SPI at the clock
// asked for), and holds, the chip's busy times and the trace pass on it.
#pragma once

#include <memory>

#include "ports/busadapter.h"
#include "sim/simclock.h"

class SimNativeClock : public SimClock {
 public:
  SimTime Now() const override { return now; }
  void Advance(int64_t ns) { now += ns; }
  int64_t transfers = 0;

 private:
  SimTime now = 1;
};
SimNativeClock& SimNativeBusClock();

inline constexpr int kSimNativeTransferUs = 20;
inline constexpr int kSimI2CBusHz = 100000;

std::unique_ptr<I2CAdapter> MakeSimI2CAdapter();
// hasResetPin: the chip's reset wire follows the reset pin, else the chip select.
std::unique_ptr<SpiDevice> MakeSimSpiDevice(bool hasResetPin);
