// The settings of the USB and GPIO transports, read and checked in one place.
// A reader answers the refusal as the user sees it ("KEY=value: why"), or
// empty with *out filled.
#pragma once

#include <string>

#include "boards/modemlineboard.h"
#include "ports/ftdidevice.h"
#include "ports/ftdipins.h"
#include "ports/gpiochip.h"

struct FtdiSettings {
  std::string device;   // FTDIDevice as written
  FtdiSelector which;
  PinMap pins;          // FTDIPins, or the cable board's wiring
  int byteRate = 0;     // FTDIByteRate
};
// cable: the serial board on a USB-RS232 cable, null for the TTL pins.
std::string ReadFtdiSettings(const ModemBoardRow* cable, FtdiSettings* out);

struct GpioSettings {
  std::string device;    // GPIODevice, or the default chip
  std::string pinText;   // GPIOPins as written
  PinMap pins;
  GpioBias bias = GpioBias::kPullUp;
};
std::string ReadGpioSettings(GpioSettings* out);
