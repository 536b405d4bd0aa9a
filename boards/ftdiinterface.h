// Chips wired straight to the TTL pins of an FTDI chip in synchronous
// bit-bang mode, after the pin map of the FTDIPins setting. Every line
// change is one byte on the device's byte clock, holds are repeated bytes,
// samples come back with the bytes: the engines' sequences go out in as few
// USB transfers as the device's FIFO allows.
#pragma once

#include <memory>
#include <string>

#include "boards/businterface.h"
#include "boards/modemlineboard.h"
#include "ports/ftdidevice.h"
#include "ports/ftdipins.h"
#include "ports/linetransport.h"

// A serial board's row on a USB-RS232 cable: each of its modem lines on the
// FT232R pin the cable has it on, inverted by the cable's transceiver (and
// again where the board inverts it); TXD is reset and supply.
PinMap CablePinMap(const ModemBoardRow& board);

class FtdiInterface : public BusInterface {
 public:
  static constexpr int kDefaultByteRate = 1000000;
  // The FT232R's slowest bit-bang clock is about 2930 bytes a second.
  static constexpr int kMinByteRate = 3000;
  static constexpr int kMaxByteRate = 3000000;
  // Holds this long or longer flush the batch and wait on the host.
  static constexpr long kHostHoldUs = 2000;

  // cableBoard null: chips on the TTL pins after FTDIPins; else that serial
  // board on a USB-RS232 cable (FTDIPins does not apply).
  explicit FtdiInterface(const ModemBoardRow* cableBoard = nullptr) : cable(cableBoard) {}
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
  const ModemBoardRow* CableBoard() const { return cable; }
  int64_t BytePeriodNs() const { return periodNs; }
  const ByteBatch& Batch() const { return batch; }

 private:
  void SetPin(int role, int level);
  // The state s with the pin of a role at a level (s when the role has no pin).
  uint8_t WithPin(uint8_t s, int role, int level) const;
  int PinLevel(uint8_t byte, int role) const;
  // A transfer failed: the unplugged notice, once, and the code every later access gives.
  int Lost(const std::string& detail);

  const ModemBoardRow* cable;
  std::unique_ptr<FtdiDevice> device;
  PinMap pins;
  ByteBatch batch;
  int64_t periodNs = 1000;
  std::string label;   // "FTDIDevice=<setting>", naming the device in notices
  int lost = 0;
};
