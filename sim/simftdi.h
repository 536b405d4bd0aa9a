// The simulated FTDI chip in synchronous bit-bang mode, wired to the socket
// after the FTDIPins pin map (each inverted pin through an inverter). It
// runs on its own clock: each byte lasts one period of the FT232R's byte
// clock as the real device sets it, and each USB request costs
// SimFTDITransferUs (default 125 µs) as the libftdi device overlaps them.
// The chip's busy times and the trace run on the same clock, so benchmarks
// measure modelled time, not host time.
#pragma once

#include <cstdint>
#include <memory>

#include "ports/ftdidevice.h"
#include "ports/ftdipins.h"
#include "sim/simclock.h"

// The modelled time of the simulated USB devices, one for the process, and
// what they did.
class SimUsbClock : public SimClock {
 public:
  SimTime Now() const override { return now; }
  void Advance(int64_t ns) { now += ns; }
  int64_t transfers = 0;   // USB transfers
  int64_t batches = 0;     // round trips: a batch written and its samples read
  int64_t bytes = 0;

 private:
  SimTime now = 1;
};
SimUsbClock& SimFtdiClock();

inline constexpr int kSimFtdiReadFifo = 128;    // FT232R, toward the host
inline constexpr int kSimFtdiWriteFifo = 256;   // FT232R, from the host
inline constexpr int kSimFtdiDefaultTransferUs = 125;

std::unique_ptr<FtdiDevice> MakeSimFtdiDevice(const PinMap& pins);
