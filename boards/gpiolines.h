// The lines of a GPIO chip (a Raspberry Pi's header, a USB GPIO expander) as
// a line transport (settings GPIODevice, GPIOPins, GPIOBias). Every line
// change is one request to the kernel, made as it comes; holds wait on the
// chip's host. When data-out and data-in are one line it is open drain: a
// low is driven, a high is the line released as an input with the bias of
// GPIOBias.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "boards/pinboard.h"
#include "ports/gpiochip.h"

class GpioLines : public PinTransport {
 public:
  static constexpr const char* kDefaultDevice = "/dev/gpiochip0";
  // The SPI header pins of a Raspberry Pi: SCLK, MOSI, MISO, CE0 (active low).
  static constexpr const char* kDefaultPins = "clock=11 data-out=10 data-in=9 reset=!8";
  static constexpr int kMaxLine = 1023;

  ~GpioLines() override;

  int Open(const BoardRow* fixed, BoardRow* row) override;
  void Close() override;
  bool IsOpen() const override { return chip != nullptr; }
  void Drive(int role, bool high) override;
  void DriveClockData(bool clockHigh, bool dataHigh) override;
  LineSample Sample(int role) override;
  int Level(const LineSample& s, int) override { return s.value; }
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  bool Batches() const override { return false; }
  int Flush() override { return failed; }
  int Failure() const override { return failed; }
  const char* PinSetting() const override { return "GPIOPins"; }

  bool OpenDrainData() const { return openDrain; }

 private:
  // The line values v with a role's line at a level.
  uint64_t WithPin(uint64_t v, int role, bool high) const;
  // A line request failed: the notice that the chip went, once, and the
  // code every later access gives.
  void Note(int r);

  std::unique_ptr<GpioChip> chip;
  int index[PinMap::kRoles] = {-1, -1, -1, -1, -1, -1, -1};   // a role's line in the request
  uint64_t outputs = 0;   // lines driven now
  uint64_t values = 0;    // their levels, as on the lines
  bool openDrain = false;
  int failed = 0;
  std::string device;   // the GPIODevice setting, naming the chip in notices
};
