#include "boards/easyi2cinterface.h"

#include "ports/wait.h"
#include "base/errors.h"

namespace {

// Data register: D0 pulls SCL low, D1 pulls SDA low; SDA read on status
// 0x20, SCL on status 0x10. No reset line, no supply control.
constexpr LptWiring kEasyI2CWiring = {
    /*clock*/ {0x01, true},
    /*dataOut*/ {0x02, true},
    /*reset*/ {0, false},
    /*dataIn*/ {0x20, false},
    /*clockIn*/ {0x10, false},
};

constexpr int kLineSettleMs = 50;

}  // namespace

EasyI2CInterface::EasyI2CInterface(int accessMode) : LptExtInterface(kEasyI2CWiring, accessMode) {}

// Both lines released high.
void EasyI2CInterface::Idle() { WriteData(0x00); }

int EasyI2CInterface::ClockDataHigh() {
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = ReadStatus();
  if (status < 0) return status;
  return Apply(LineIn(status, wiring.dataIn), kDataInInverted) && LineIn(status, wiring.clockIn);
}

int EasyI2CInterface::ClockDataLow() {
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = ReadStatus();
  if (status < 0) return status;
  return !Apply(LineIn(status, wiring.dataIn), kDataInInverted) && !LineIn(status, wiring.clockIn);
}

int EasyI2CInterface::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    SetDataLine(0);
    Wait::DelayMilliseconds(kLineSettleMs);
    bool low = ReadDataLine() == 0;
    bool high = false;
    if (low) {
      SetDataLine(1);
      Wait::DelayMilliseconds(kLineSettleMs);
      int r = ReadDataLine();
      high = r > 0;
    }
    result = (low && high) ? 0 : E2ERR_PORTNOTAVAILABLE;
  }
  EndPortTest();
  return result;
}
