#include "boards/dt006interface.h"

namespace {

// Data register: D3 clock, D0 data out, D2 reset (low = reset); data in on
// status 0x80 (BUSY), which reads clear for a high line.
constexpr LptWiring kDt006Wiring = {
    /*clock*/ {0x08, false},
    /*dataOut*/ {0x01, false},
    /*reset*/ {0x04, true},
    /*dataIn*/ {0x80, true},
    /*clockIn*/ {0, false},
};

}  // namespace

Dt006Interface::Dt006Interface(int accessMode) : LptExtInterface(kDt006Wiring, accessMode) {}

void Dt006Interface::Idle() { WriteData(0x00); }

void Dt006Interface::SetResetLine(int v) {
  if (portNumber == 0) return;
  DriveLine(wiring.reset, Apply(v, kResetInverted));
}

int Dt006Interface::SetTargetPower(int) {
  SetResetLine(0);
  return 0;
}

void Dt006Interface::LowerClockData() {
  if (portNumber == 0) return;
  int data = WithLine(LastData(), wiring.clock, Apply(0, kClockInverted));
  WriteData(WithLine(data, wiring.dataOut, Apply(0, kDataOutInverted)));
}
