#include "sim/simftdiwiring.h"

#include "sim/simbench.h"

#include "boards/businterface.h"
#include "sim/simports.h"

int SimFtdiWiring::Attach(const SimClock& clock) {
  Detach(0);
  int result = 0;
  SimTraceFile* t = nullptr;
  socket = SimBench::Instance().MakeSocket(clock, false, &file, &t, &result);
  if (!socket) return result < 0 ? result : -1;
  trace = t;
  // The pin map is the cable's; which board sits on it is the interface chosen.
  SimSettings* settings = GetSimSettings();
  invertsData = settings && settings->SelectedInterfaceType() == kFtdiSerix && socket->Chip() &&
                socket->Chip()->OnPicAdapter();
  state = 0;
  outputs = 0;
  bitBang = false;
  Drive(socket->Now());
  return 0;
}

void SimFtdiWiring::Detach(SimTime now) {
  if (!socket) return;
  state = 0;
  bitBang = false;
  Drive(now > 0 ? now : socket->Now());
  socket.reset();   // the chip is saved before its file goes
  file.reset();
  if (trace) trace->Flush();
  trace = nullptr;
}

void SimFtdiWiring::SetMode(bool on, uint8_t o, SimTime now) {
  outputs = on ? o : 0;
  bitBang = on;
  if (socket) Drive(now);
}

uint8_t SimFtdiWiring::Clock(uint8_t out, SimTime now) {
  const uint8_t in = Read(now);
  state = out;
  Drive(now);
  return in;
}

bool SimFtdiWiring::PinHigh(int role) const {
  const int p = pins.pin[role];
  return p >= 0 && ((state >> p) & 1) && ((outputs >> p) & 1);
}

// The wire after the pin's inverter, if it has one; an input pin floats high.
bool SimFtdiWiring::Wire(int role, bool unwired) const {
  if (pins.pin[role] < 0) return unwired;
  const bool pin = bitBang && ((outputs >> pins.pin[role]) & 1) ? PinHigh(role) : true;
  return pin != pins.inverted[role];
}

// The reset pin's own level, which reaches the chip's pin as it is (a
// board on the cable holds its reset pin low while TXD breaks, TXD low):
// an input floats high.
bool SimFtdiWiring::ResetPin() const {
  if (!pins.Has(PinMap::kReset)) return true;
  const int p = pins.pin[PinMap::kReset];
  return !(bitBang && ((outputs >> p) & 1)) || ((state >> p) & 1);
}

// A serial board on the cable takes its supply from the reset line (TXD),
// its capacitor holding it up for a while after the line drops.
bool SimFtdiWiring::SuppliedByReset() const {
  return pins.Has(PinMap::kPower) && pins.pin[PinMap::kPower] == pins.pin[PinMap::kReset];
}

void SimFtdiWiring::Drive(SimTime now) {
  bool power = bitBang && (pins.Has(PinMap::kPower) ? Wire(PinMap::kPower, false) : true);
  if (SuppliedByReset()) {
    if (!power && !bitBang) supply.Drop();   // the pins no longer driven
    power = supply.Line(power, now);
  }
  const unsigned bits = (power ? SimSocket::kPowerBit : 0u) |
                        (Wire(PinMap::kReset, false) ? SimSocket::kResetBit : 0u) |
                        (ResetPin() ? SimSocket::kResetPinBit : 0u) |
                        (Wire(PinMap::kClock, true) ? SimSocket::kClockBit : 0u) |
                        (Wire(PinMap::kDataOut, true) != invertsData ? SimSocket::kDataBit : 0u);
  socket->DriveBits(bits, now);
}

// What the chip reads on its eight pins: outputs read back their level,
// data-in the socket's data wire, test-in the test-out wire, the rest float high.
uint8_t SimFtdiWiring::Read(SimTime now) {
  if (!socket) return 0xFF;
  if (supply.RunsOut(now))
    Drive(now);   // the supply ran out
  else
    socket->Look(now);
  unsigned v = 0xFF;
  for (int p = 0; p < 8; ++p)
    if ((outputs >> p) & 1) v = ((state >> p) & 1) ? v | (1u << p) : v & ~(1u << p);
  if (pins.Has(PinMap::kDataIn)) {
    const bool level = socket->DataIn() != pins.inverted[PinMap::kDataIn];
    const unsigned bit = 1u << pins.pin[PinMap::kDataIn];
    v = level ? v | bit : v & ~bit;
  }
  if (pins.Has(PinMap::kTestIn) && pins.Has(PinMap::kTestOut)) {
    const bool level = Wire(PinMap::kTestOut, true) != pins.inverted[PinMap::kTestIn];
    const unsigned bit = 1u << pins.pin[PinMap::kTestIn];
    v = level ? v | bit : v & ~bit;
  }
  return static_cast<uint8_t>(v);
}
