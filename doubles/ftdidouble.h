// A test double of the libftdi1 API: one modelled FT232R in synchronous
// bit-bang whose pins drive the simulator's chip models. Linked into a
// program (or preloaded into one), its ftdi_* functions take the place of
// libftdi's, so the real device code runs against it.
//
// The model: a 256-byte write FIFO and a 128-byte read FIFO; the byte clock
// is what the baud divisor libftdi computes gives on the chip (16 bytes a
// baud in bit-bang, the rate handed to libftdi multiplied by 4 first); the
// chip stops while its read FIFO is full and no read request takes from it.
// Every USB request costs the transfer time as a round trip: bytes written
// reach the chip half of it after the request, samples reach the host half
// of it after the chip took them, no request completes sooner than the whole
// transfer time, and requests in flight overlap. Time is the monotonic clock
// plus every wait the model charges, so a program's own delays and CPU time
// count as they would on a real device, and the chips' busy times run on
// the same clock (or, for tests, only the model's charges: hostTime off).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/ftdipins.h"

namespace ftdidouble {

enum class Plug { kPresent, kAbsent, kBusy, kNoPermission };

struct Config {
  PinMap wiring = DefaultFtdiPinMap();   // the chip's pins to the socket
  int64_t transferNs = 125000;
  int vendor = 0x0403, product = 0x6001;
  std::string serial = "DBL00001";
  Plug plug = Plug::kPresent;
  // Bulk transfers that still succeed; then the device is gone. -1: never.
  int64_t transfersLeft = -1;
};

struct Counts {
  int64_t writes = 0, reads = 0, controls = 0;   // USB requests
  int64_t bytes = 0;                             // bytes clocked
  int readsInFlight = 0, mostReadsInFlight = 0;  // submitted reads not yet done
  int largestRead = 0, largestWrite = 0;         // request sizes
};

// The device's set-up; changes apply from the next open (transfersLeft at once).
Config& Settings();
Counts& Stats();
// Settings and counts back to their defaults; an open device is closed.
void Reset();
// The model's clock, in ns.
int64_t Now();
// The clock moved on by ns: a program's own wait, when it is modelled
// instead of spent (Wait::SetModelledDelays).
void Pass(int64_t ns);
// Whether the host's own time (its CPU, its waits) counts on the clock (the
// default, until Reset); off, only what the model charges and Pass() move
// it, and runs repeat exactly. The clock goes on from where it is.
void CountHostTime(bool on);
// The byte period the chip runs now, in ps; 0 before a baud rate was set.
int64_t BytePeriodPs();
// What the chip has clocked since the last Reset, its bytes' times included
// when kept (KeepTrace(true)).
void KeepTrace(bool on);
struct Clocked {
  uint8_t byte;
  int64_t ns;
};
const std::vector<Clocked>& Trace();

}  // namespace ftdidouble
