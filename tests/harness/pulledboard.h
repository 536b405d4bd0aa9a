// An immediate board that is pulled out after a number of data-line reads:
// until then its data-in line reads high, afterwards every read fails.
#pragma once

#include "base/errors.h"
#include "boards/businterface.h"

class PulledBoard : public BusInterface {
 public:
  int OpenPort(int port) override { return portNumber = port, 0; }
  void ClosePort() override { portNumber = 0; }
  void SetResetLine(int) override {}
  void SetDataLine(int) override {}
  void SetClockLine(int) override {}
  int ReadDataLine() override { return reads-- > 0 ? 1 : E2ERR_BOARDNOTFOUND; }
  int ReadClockLine() override { return 0; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 0; }
  int ClockDataLow() override { return 0; }
  int reads = 0;   // reads left before the board goes
};
