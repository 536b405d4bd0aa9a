// The Serix board on a serial port's modem lines (interface type 1).
#pragma once

#include "boards/businterface.h"
#include "boards/rs232interface.h"

class SerixInterface : public BusInterface, public RS232Interface {
 public:
  SerixInterface() : RS232Interface(0) {}
  // The board's RTS-DSR loop settles within this, whichever way the lines are driven.
  static constexpr int kLoopSettleMs = 50;
  ~SerixInterface() override;

  int OpenPort(int port) override;
  void ClosePort() override;
  int TestHardware(int port) override;
  int SetTargetPower(int on) override;
  void SetResetLine(int v) override;
  void SetDataLine(int v) override;
  void SetClockLine(int v) override;
  int ReadDataLine() override;
  int ReadClockLine() override { return 1; }
  int ReleaseClockData() override;
  void LowerClockData() override;
  int ClockDataHigh() override { return ReadDataLine(); }
  int ClockDataLow() override { return !ReadDataLine(); }

 private:
  int DriveClockData(int level);
};
