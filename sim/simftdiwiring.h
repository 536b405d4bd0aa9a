// An FT232R's eight pins wired to the simulator's socket after a pin map
// (each inverted pin through an inverter), in synchronous bit-bang: each byte
// clocked out is first sampled, then applied. On the USB-RS232 cable chosen
// as the Serix board, the board's PIC adapter inverts the data wire to a
// PIC, as the Serix board on a serial port does. Shared by the simulated FTDI
// device and the libftdi test double, which differ only in their USB models.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ports/ftdipins.h"
#include "sim/simboard.h"
#include "sim/simclock.h"
#include "sim/simchipfile.h"
#include "sim/simsocket.h"
#include "sim/simtracefile.h"

class SimFtdiWiring {
 public:
  explicit SimFtdiWiring(const PinMap& p) : pins(p) {}
  ~SimFtdiWiring() { Detach(0); }

  // The SimChip socket on `clock`: 0 or a negative code (the reason in
  // LastSystemReason).
  int Attach(const SimClock& clock);
  // Pins undriven, the chip's memory saved. `now` 0: the clock's reading.
  void Detach(SimTime now);
  bool Attached() const { return socket != nullptr; }

  // Bit-bang on with these outputs, or off (every pin an input).
  void SetMode(bool bitBangOn, uint8_t outputPins, SimTime now);
  // One byte of the byte clock: the pins read, then `out` applied.
  uint8_t Clock(uint8_t out, SimTime now);
  // The pins as they read now.
  uint8_t Read(SimTime now);
  uint8_t State() const { return state; }

 private:
  bool PinHigh(int role) const;
  bool Wire(int role, bool unwired) const;
  bool ResetPin() const;
  bool SuppliedByReset() const;
  void Drive(SimTime now);

  PinMap pins;
  std::unique_ptr<SimChipFile> file;
  std::unique_ptr<SimSocket> socket;
  SimTraceFile* trace = nullptr;
  uint8_t outputs = 0;
  uint8_t state = 0;
  bool bitBang = false;
  HeldUpSupply supply;      // a serial board's, taken from the reset line
  bool invertsData = false;  // the Serix board's PIC adapter holds the chip
};
