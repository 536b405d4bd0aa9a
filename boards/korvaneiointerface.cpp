#include "boards/korvaneiointerface.h"

#include "boards/serixinterface.h"

#include "ports/wait.h"
#include "base/errors.h"

namespace {

// UART registers as the board uses them.
struct UartWiring {
  int modemControl, modemStatus;   // offsets from the base
  int clock, dataOut;              // modem control bits: RTS, DTR
  int dataIn, loopIn;              // modem status bits: CTS, DSR
};
constexpr UartWiring kUart = {4, 6, 0x02, 0x01, 0x10, 0x20};

}  // namespace

KorvaneIOInterface::~KorvaneIOInterface() { ClosePort(); }

int KorvaneIOInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  int r = OpenSerialPort(port);
  if (r == 0) portNumber = port;
  return r;
}

void KorvaneIOInterface::ClosePort() {
  if (portNumber == 0) return;
  SetTargetPower(0);
  CloseSerialPort();
  portNumber = 0;
}

int KorvaneIOInterface::SetTargetPower(int on) { return SupplyFromResetLine(on); }

void KorvaneIOInterface::SetResetLine(int v) {
  if (portNumber == 0) return;
  SetSerialBreak(Apply(v, kResetInverted) != 0);
}

void KorvaneIOInterface::SetDataLine(int v) {
  if (portNumber == 0) return;
  OutPortMask(kUart.dataOut, Apply(v, kDataOutInverted));
}

void KorvaneIOInterface::SetClockLine(int v) {
  if (portNumber == 0) return;
  OutPortMask(kUart.clock, Apply(v, kClockInverted));
}

int KorvaneIOInterface::ReadDataLine() {
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = InPort(kUart.modemStatus);
  if (status < 0) return status;
  return Apply((status & kUart.dataIn) != 0, kDataInInverted);
}

int KorvaneIOInterface::ClockDataValue(int level) {
  int value = GetLastOutput();
  value = Apply(level, kClockInverted) ? value | kUart.clock : value & ~kUart.clock;
  value = Apply(level, kDataOutInverted) ? value | kUart.dataOut : value & ~kUart.dataOut;
  return value;
}

int KorvaneIOInterface::ReleaseClockData() {
  if (portNumber == 0) return 0;
  return OutPort(ClockDataValue(1), kUart.modemControl);
}

void KorvaneIOInterface::LowerClockData() {
  if (portNumber == 0) return;
  OutPort(ClockDataValue(0), kUart.modemControl);
}

int KorvaneIOInterface::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    result = E2ERR_PORTNOTAVAILABLE;
    bool ok = true;
    for (int phase = 0; phase < 3 && ok; ++phase) {
      if (phase == 1)
        LowerClockData();
      else
        ReleaseClockData();
      Wait::DelayMilliseconds(SerixInterface::kLoopSettleMs);
      int status = InPort(kUart.modemStatus);
      bool rts = (GetLastOutput() & kUart.clock) != 0;
      ok = status >= 0 && rts == ((status & kUart.loopIn) != 0);
    }
    if (ok) result = 0;
  }
  EndPortTest();
  return result;
}
