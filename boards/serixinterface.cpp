#include "boards/serixinterface.h"

#include "ports/wait.h"
#include "base/errors.h"

namespace {

// The board on the modem lines: RTS clock, DTR data out, CTS data in, TXD
// break reset and target supply, DSR looped back from RTS on the board.
struct SerialWiring {
  int clock, dataOut, dataIn;
};
constexpr SerialWiring kSerixWiring = {kLineRts, kLineDtr, kLineCts};

constexpr int kPowerSettleMs = 100;

}  // namespace

SerixInterface::~SerixInterface() { ClosePort(); }

int SerixInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();   // another port: the board goes off there first
  int r = OpenSerial(port);
  if (r == 0) portNumber = port;
  return r;
}

void SerixInterface::ClosePort() {
  if (portNumber == 0) return;
  SetTargetPower(0);
  portNumber = 0;
  CloseSerial();
}

int SerixInterface::SetTargetPower(int on) { return SupplyFromResetLine(on); }

void SerixInterface::SetResetLine(int v) {
  if (portNumber == 0) return;
  SetTXD(Apply(v, kResetInverted));
}

void SerixInterface::SetDataLine(int v) {
  if (portNumber == 0) return;
  if (Apply(v, kDataOutInverted))
    SetModemLines(kSerixWiring.dataOut, 0);
  else
    SetModemLines(0, kSerixWiring.dataOut);
}

void SerixInterface::SetClockLine(int v) {
  if (portNumber == 0) return;
  if (Apply(v, kClockInverted))
    SetModemLines(kSerixWiring.clock, 0);
  else
    SetModemLines(0, kSerixWiring.clock);
}

int SerixInterface::ReadDataLine() {
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int cts = GetCTS();
  if (cts < 0) return cts;
  return Apply(cts != 0, kDataInInverted);
}

// Clock and data out to one logical level: one call when both signals move the
// same way, else the clock first.
int SerixInterface::DriveClockData(int level) {
  if (portNumber == 0) return 0;
  int clock = Apply(level, kClockInverted);
  int data = Apply(level, kDataOutInverted);
  if (clock == data) return SetRTSDTR(clock);
  int r = SetRTS(clock);
  int d = SetDTR(data);
  return r ? r : d;
}

int SerixInterface::ReleaseClockData() { return DriveClockData(1); }
void SerixInterface::LowerClockData() { DriveClockData(0); }

int SerixInterface::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    result = E2ERR_PORTNOTAVAILABLE;
    SetTargetPower(0);
    Wait::DelayMilliseconds(kPowerSettleMs);
    // The loop is driven directly, whatever the polarity.
    const int expected[] = {1, 0, 1};
    bool ok = true;
    for (int level : expected) {
      SetRTS(level);
      Wait::DelayMilliseconds(kLoopSettleMs);
      if ((GetDSR() > 0) != (level != 0)) {
        ok = false;
        break;
      }
    }
    if (ok) result = 0;
    SetTargetPower(0);
  }
  EndPortTest();
  return result;
}
