#include "boards/avrispinterface.h"

#include "ports/wait.h"
#include "base/errors.h"

namespace {

// Data register: D4 SCK, D5 MOSI, D7 RESET (low = reset); status 0x40 MISO.
constexpr LptWiring kAvrIspWiring = {
    /*clock*/ {0x10, false},
    /*dataOut*/ {0x20, false},
    /*reset*/ {0x80, true},
    /*dataIn*/ {0x40, false},
    /*clockIn*/ {0, false},
};

// Buffer enables and supply: D2 enables the reset buffer, D3 the others and
// the supply, D6 a second supply switch; D1 leads to the target supply.
constexpr int kSupply = 0x02, kResetEnable = 0x04, kBufferEnable = 0x08, kSupplyOff = 0x40;
constexpr int kReset = 0x80;
// Board test loops: D0 to status 0x20, D1 to status 0x80 (BUSY, read inverted).
constexpr int kLoop1Out = 0x01, kLoop1In = 0x20;
constexpr int kLoop2Out = 0x02, kLoop2In = 0x80;
constexpr int kLoopSettleMs = 50;

}  // namespace

AvrISPInterface::AvrISPInterface(int accessMode) : LptExtInterface(kAvrIspWiring, accessMode) {}

void AvrISPInterface::Idle() { WriteDataMask(kResetEnable | kBufferEnable, 1); }

void AvrISPInterface::SetResetLine(int v) {
  if (portNumber == 0) return;
  WriteDataMask(kResetEnable, 0);
  DriveLine(wiring.reset, Apply(v, kResetInverted));
}

int AvrISPInterface::SetTargetPower(int on) {
  if (portNumber == 0) return 0;
  if (on) {
    WriteDataMask(kSupply, 1);
    WriteDataMask(kResetEnable | kReset, 0);
    WriteDataMask(kSupplyOff, 0);
    WriteDataMask(kBufferEnable, 0);
  } else {
    WriteDataMask(kBufferEnable, 1);
    WriteDataMask(kSupplyOff, 1);
    WriteDataMask(kResetEnable | kReset, 1);
  }
  return 0;
}

void AvrISPInterface::LowerClockData() {
  if (portNumber == 0) return;
  int data = WithLine(LastData(), wiring.clock, Apply(0, kClockInverted));
  WriteData(WithLine(data, wiring.dataOut, Apply(0, kDataOutInverted)));
}

int AvrISPInterface::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    bool loop1 = false, loop2 = false;
    WriteDataMask(kLoop1Out, 1);
    Wait::DelayMilliseconds(kLoopSettleMs);
    int s = ReadStatus();
    if (s >= 0 && (s & kLoop1In)) {
      WriteDataMask(kLoop1Out, 0);
      Wait::DelayMilliseconds(kLoopSettleMs);
      s = ReadStatus();
      loop1 = s >= 0 && !(s & kLoop1In);
    }
    WriteDataMask(kLoop2Out, 0);
    Wait::DelayMilliseconds(kLoopSettleMs);
    s = ReadStatus();
    if (s >= 0 && (s & kLoop2In)) {
      WriteDataMask(kLoop2Out, 1);
      Wait::DelayMilliseconds(kLoopSettleMs);
      s = ReadStatus();
      loop2 = s >= 0 && !(s & kLoop2In);
    }
    result = (loop1 || loop2) ? 0 : E2ERR_PORTNOTAVAILABLE;
  }
  EndPortTest();
  return result;
}
