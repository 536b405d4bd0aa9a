// Chips on an I2C bus that the kernel drives (/dev/i2c-N: a Raspberry Pi's
// I2C pins, a USB adapter with a kernel driver). The I2C engine hands it
// whole transactions; the bus clock is the kernel's.
#pragma once

#include <memory>

#include "boards/nativebusinterface.h"

class I2cDevInterface : public NativeBusInterface {
 public:
  // A Raspberry Pi's header pins 3 and 5.
  static constexpr const char* kDefaultDevice = "/dev/i2c-1";

  I2cDevInterface() : NativeBusInterface("an I2C bus") {}
  ~I2cDevInterface() override;

  // Reads I2CDevice; a bad one, or a device that is not an I2C adapter, is
  // refused (-16, the reason naming the device in LastSystemReason).
  int OpenPort(int port) override;
  void ClosePort() override;
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  I2CAdapter* NativeI2C() override { return adapter.get(); }

 private:
  std::unique_ptr<I2CAdapter> adapter;
};
