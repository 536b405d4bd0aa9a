// The DT-006 board on the parallel port (interface types 7 and 8).
#pragma once

#include "boards/lptextinterface.h"

class Dt006Interface : public LptExtInterface {
 public:
  explicit Dt006Interface(int accessMode = kLptApi);

  // The board has nothing to test by: it counts as present.
  int TestHardware(int) override { return 0; }
  int SetTargetPower(int) override;
  void SetResetLine(int v) override;
  int ReadClockLine() override { return 1; }
  void LowerClockData() override;

 protected:
  void Idle() override;
};
