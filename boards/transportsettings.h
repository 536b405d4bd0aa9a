// The settings of the USB and GPIO line transports, read and checked in one
// place; a user's pin map becomes a board row here. A reader answers the
// refusal as the user sees it ("KEY=value: why"), or empty with *out filled;
// a check answers why a text is refused, or empty.
#pragma once

#include <string>

#include "boards/boardrow.h"
#include "ports/ftdidevice.h"
#include "ports/gpiochip.h"

struct FtdiSettings {
  std::string device;   // FTDIDevice as written
  FtdiSelector which;
  BoardRow row;         // the fixed board's, or FTDIPins
  int byteRate = 0;     // FTDIByteRate
};
// fixed: a board's own row (FTDIPins does not apply), null for FTDIPins.
std::string ReadFtdiSettings(const BoardRow* fixed, FtdiSettings* out);

struct GpioSettings {
  std::string device;    // GPIODevice, or the default chip
  std::string pinText;   // GPIOPins as written
  BoardRow row;          // the fixed board's, or GPIOPins
  GpioBias bias = GpioBias::kPullUp;
};
std::string ReadGpioSettings(const BoardRow* fixed, GpioSettings* out);

// The row of a pin map as the FTDIPins or GPIOPins setting writes it.
std::string ParseFtdiRow(const std::string& text, BoardRow* out);
std::string ParseGpioRow(const std::string& text, BoardRow* out);
std::string CheckGpioDevice(const std::string& text);
