// Chips wired to the lines of a GPIO chip (a Raspberry Pi's header, a USB
// GPIO expander), after the pin map of the GPIOPins setting. Every line
// change is one request to the kernel, made as it comes; holds wait on the
// chip's host. When data-out and data-in are one line it is open drain: a
// low is driven, a high is the line released as an input with the bias of
// GPIOBias.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "boards/businterface.h"
#include "ports/ftdipins.h"
#include "ports/gpiochip.h"

class GpioInterface : public BusInterface {
 public:
  static constexpr const char* kDefaultDevice = "/dev/gpiochip0";
  // The SPI header pins of a Raspberry Pi: SCLK, MOSI, MISO, CE0 (active low).
  static constexpr const char* kDefaultPins = "clock=11 data-out=10 data-in=9 reset=!8";
  static constexpr int kMaxLine = 1023;

  GpioInterface() = default;
  ~GpioInterface() override;

  // Reads GPIODevice, GPIOPins, GPIOBias; a bad one is refused (-16, the
  // reason, naming the key, in LastSystemReason).
  int OpenPort(int port) override;
  void ClosePort() override;
  int TestHardware(int port) override;
  int SetTargetPower(int on) override;
  void SetResetLine(int v) override;
  void SetDataLine(int v) override;
  void SetPicDataLine(int v) override { SetDataLine(v); }   // no inverting adapter
  void SetClockLine(int v) override;
  int ReadDataLine() override;
  int ReadClockLine() override { return 1; }   // no clock sense: no stretching
  int ReleaseClockData() override;
  void LowerClockData() override;
  int ClockDataHigh() override { return ReadDataLine(); }
  int ClockDataLow() override {
    const int v = ReadDataLine();
    return v < 0 ? v : !v;
  }
  // One line request for both when data out is driven (not open drain).
  void SetClockDataLines(int clock, int data) override;
  bool SetsClockDataAtOnce() const override { return chip != nullptr; }
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  int FlushLines() override { return failed; }

  const PinMap& Pins() const { return pins; }
  bool OpenDrainData() const { return openDrain; }

 private:
  // Index of a role's line in the request, -1 when the role has none.
  int Index(int role) const { return index[role]; }
  void SetPin(int role, int level);
  // The line values v with a role's line at a level (its polarity applied).
  uint64_t WithPin(uint64_t v, int role, int level) const;
  // A line request failed: the notice that the chip went, once, and the
  // code every later access gives.
  void Note(int r);

  std::unique_ptr<GpioChip> chip;
  PinMap pins;
  int index[PinMap::kRoles] = {-1, -1, -1, -1, -1, -1, -1};
  uint64_t outputs = 0;   // lines driven now
  uint64_t values = 0;    // their levels, as on the lines
  bool openDrain = false;
  int failed = 0;
  std::string device;   // the GPIODevice setting, naming the chip in notices
};
