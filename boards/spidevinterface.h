// Chips on an SPI device that the kernel drives (/dev/spidevB.C). Bytes are
// queued and go out as SPI_IOC_MESSAGE transfers only when an answer is
// needed or the engine waits; a fall of the reset line is the end of a
// chip-select group. An AVR or AT89S needs its RESET on a GPIO line
// (SPIResetChip, SPIResetLine): chip select drops between messages.
#pragma once

#include <memory>
#include <vector>

#include "boards/answerlog.h"
#include "boards/nativebusinterface.h"

class SpiDevInterface : public NativeBusInterface, public SpiQueue {
 public:
  static constexpr const char* kDefaultDevice = "/dev/spidev0.0";
  static constexpr int kMaxResetLine = 1023;

  SpiDevInterface() : NativeBusInterface("an SPI bus") {}
  ~SpiDevInterface() override;

  // Reads SPIDevice, SPIResetChip, SPIResetLine; a bad one is refused (-16,
  // the reason naming the key or the device in LastSystemReason).
  int OpenPort(int port) override;
  void ClosePort() override;
  // 1 holds the target: chip select on, or the RESET pin low.
  void SetResetLine(int v) override;
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  int FlushLines() override;
  SpiQueue* NativeSpi() override { return device ? this : nullptr; }
  // The engines queue runs of bytes before they read any answer.
  bool Batches() const override { return device != nullptr; }
  bool SetsClockDataAtOnce() const override { return false; }

  int64_t QueueByte(uint8_t out) override;
  int Answer(int64_t slot) override;
  void SetClockHz(uint32_t hz) override;

 private:
  std::unique_ptr<SpiDevice> device;
  std::vector<uint8_t> queued;
  std::vector<int> releaseAfter;   // offsets into queued
  AnswerLog answers;
  int resetLevel = -1;             // logical; -1 not set yet
  bool wireSelected = false;       // the last exchange left the chip selected
  int failed = 0;
};
