// The EasyI2C adapter on the parallel port (interface types 3 and 4): open
// collector SCL and SDA, both readable.
#pragma once

#include "boards/lptextinterface.h"

class EasyI2CInterface : public LptExtInterface {
 public:
  explicit EasyI2CInterface(int accessMode = kLptApi);

  int TestHardware(int port) override;
  int ClockDataHigh() override;
  int ClockDataLow() override;

 protected:
  void Idle() override;
};
