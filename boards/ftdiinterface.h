// Chips wired straight to the TTL pins of an FTDI chip in synchronous
// bit-bang mode, after the pin map of the FTDIPins setting. Every line
// change is one byte on the device's byte clock, holds are repeated bytes,
// samples come back with the bytes: the engines' sequences go out in as few
// USB transfers as the device's FIFO allows.
#pragma once

#include <memory>
#include <string>

#include "boards/businterface.h"
#include "ports/ftdidevice.h"
#include "ports/ftdipins.h"
#include "ports/linetransport.h"

// kTtl: chips on the TTL pins after FTDIPins. The cables: a serial board
// on a USB-RS232 cable, its lines where the board has them (RTS clock, DTR
// data out, CTS data in, TXD reset and supply, DSR looped back from RTS),
// each line inverted by the cable's transceiver; FTDIPins does not apply.
enum class FtdiWiring { kTtl, kSerixCable, kJdmCable };

// The pin map of a cable wiring.
PinMap CablePinMap();

class FtdiInterface : public BusInterface {
 public:
  static constexpr int kDefaultByteRate = 1000000;
  // The FT232R's slowest bit-bang clock is about 2930 bytes a second.
  static constexpr int kMinByteRate = 3000;
  static constexpr int kMaxByteRate = 3000000;
  // Holds this long or longer flush the batch and wait on the host.
  static constexpr long kHostHoldUs = 2000;

  explicit FtdiInterface(FtdiWiring w = FtdiWiring::kTtl) : wiring(w) {}
  ~FtdiInterface() override;

  // Reads FTDIDevice, FTDIPins, FTDIByteRate; a bad one is refused (-16,
  // the reason in LastSystemReason).
  int OpenPort(int port) override;
  void ClosePort() override;
  int TestHardware(int port) override;
  int SetTargetPower(int on) override;
  void SetPicDataLine(int v) override;
  void SetResetLine(int v) override;
  void SetDataLine(int v) override;
  void SetClockLine(int v) override;
  void SetClockDataLines(int clock, int data) override;
  int ReadDataLine() override;
  int ReadClockLine() override { return 1; }   // no clock sense: no stretching
  int ReleaseClockData() override;
  void LowerClockData() override;
  int ClockDataHigh() override { return ReadDataLine(); }
  int ClockDataLow() override { return !ReadDataLine(); }

  bool Batches() const override { return device != nullptr; }
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  LineSample SampleDataLine() override;
  LineSample SampleClockDataHigh() override { return SampleDataLine(); }
  int SampleValue(const LineSample& s) override;
  int FlushLines() override;

  const PinMap& Pins() const { return pins; }
  FtdiWiring Wiring() const { return wiring; }
  int64_t BytePeriodNs() const { return periodNs; }
  const ByteBatch& Batch() const { return batch; }

 private:
  void SetPin(int role, int level);
  // The state s with the pin of a role at a level (s when the role has no pin).
  uint8_t WithPin(uint8_t s, int role, int level) const;
  int PinLevel(uint8_t byte, int role) const;
  // A transfer failed: the unplugged notice, once, and the code every later access gives.
  int Lost(const std::string& detail);

  FtdiWiring wiring;
  std::unique_ptr<FtdiDevice> device;
  PinMap pins;
  ByteBatch batch;
  int64_t periodNs = 1000;
  std::string label;   // "FTDIDevice=<setting>", naming the device in notices
  int lost = 0;
};
