// The Serix board through the UART's registers (interface type 2): modem
// control at base + 4, modem status at base + 6, the break through the
// device that claims the port.
#pragma once

#include "boards/businterface.h"
#include "boards/portinterface.h"

class KorvaneIOInterface : public BusInterface, public PortInterface {
 public:
  ~KorvaneIOInterface() override;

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
  int ClockDataValue(int level);
};
