// The base of the boards that speak a bus themselves: they have no lines
// for the pin-level engines, so every line read answers E2ERR_NOTSUPPORTED
// (with the reason naming what the board can drive) and a line change does
// nothing.
#pragma once

#include <string>

#include "base/errors.h"
#include "boards/businterface.h"

class NativeBusInterface : public BusInterface {
 public:
  // what: "an I2C bus" etc., for the reason of a refused line access.
  explicit NativeBusInterface(const char* what) : what(what) {}

  void SetDataLine(int) override {}
  void SetClockLine(int) override {}
  int ReadDataLine() override { return NoLines(); }
  int ReadClockLine() override { return NoLines(); }
  int ReleaseClockData() override { return 0; }
  void LowerClockData() override {}
  int ClockDataHigh() override { return NoLines(); }
  int ClockDataLow() override { return NoLines(); }

 protected:
  // The device of a setting: `fallback` when empty; "sim", or a path under
  // /dev. Empty text when good, else the refusal's reason.
  static std::string CheckDevice(const char* key, const std::string& value, const char* example);
  int NoLines() const;

 private:
  const char* what;
};
