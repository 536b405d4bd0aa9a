// The AVR ISP cable on the parallel port (interface types 5 and 6).
#pragma once

#include "boards/lptextinterface.h"

class AvrISPInterface : public LptExtInterface {
 public:
  explicit AvrISPInterface(int accessMode = kLptApi);

  int TestHardware(int port) override;
  int SetTargetPower(int on) override;
  void SetResetLine(int v) override;
  int ReadClockLine() override { return 1; }
  void LowerClockData() override;

 protected:
  void Idle() override;
};
