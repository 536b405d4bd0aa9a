// The CH341A board (USB 1a86:5512, the CH341Device setting): 24xx chips
// on its I2C stream, 25xx chips, AVRs and AT89S on its SPI stream with
// D0 (CS# on the 25xx socket, the ISP header's RESET) driven through the
// UIO pins; with its 93xx adapter, Microwire chips bit by bit on the UIO
// pins. The board is a wiring row over two transports of the one device:
// the SPI byte stream and the UIO line transport, whose steps share the
// device's queue, many packets to a USB transfer, sent when an answer is
// needed or the engine waits longer. The I2C engine hands it whole
// transactions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boards/answerlog.h"
#include "boards/boardrow.h"
#include "boards/nativebusinterface.h"
#include "ports/ch341device.h"
#include "ports/ch341uio.h"

// The board's wirings are rows over its UIO pins (D0..D5 driven, D7 read):
// the sockets and ISP header have CS#/RESET on D0 (active low), SCK D3 and
// MOSI D5, their MISO read by the SPI stream only, so no engine that reads
// a data line (PIC, SDE2506, IM bus) runs there; the 93xx adapter has CS
// on D0 active high, SK D3, DI D5 and DO D7.
inline constexpr BoardRow kCh341Sockets{WiredLines({.clock = {3}, .dataOut = {5}, .reset = {0, true}})};
inline constexpr BoardRow kCh341Adapter93xx{WiredLines({.clock = {3}, .dataOut = {5}, .dataIn = {7}, .reset = {0}})};

class Ch341Interface : public NativeBusInterface, public I2CAdapter, public SpiQueue {
 public:
  static constexpr uint8_t kI2CStream = Ch341Device::kI2CStream, kSpiStream = Ch341Device::kSpiStream,
                           kUioStream = Ch341Device::kUioStream;
  static constexpr uint8_t kI2CStart = 0x74, kI2CStop = 0x75, kI2COut = 0x80, kI2CIn = 0xC0, kI2CSet = 0x60,
                           kI2CEnd = Ch341Device::kI2CEnd;
  // Waits up to this long go into the stream; longer ones wait on the host.
  static constexpr long kQueuedWaitUs = 1000;
  // D0..D5 driven: D0 high (CS# off, RESET released), SCK (D3) low, the rest high.
  static constexpr uint8_t kIdlePins = 0x37;
  static constexpr int kPacketsPerTransfer = Ch341Device::kPacketsPerTransfer;
  static constexpr int kMaxIn = 32;   // bytes one I2C IN command reads

  explicit Ch341Interface(const BoardRow& w) : NativeBusInterface("a CH341A"), wiring(w) {}
  ~Ch341Interface() override;

  // 0, or -16 with the reason naming the device in LastSystemReason.
  int OpenPort(int port) override;
  void ClosePort() override;
  // 1 holds the target: the select pin active.
  void SetResetLine(int v) override;
  void SetClockLine(int v) override;
  void SetDataLine(int v) override;
  int ReadDataLine() override { return SampleValue(SampleDataLine()); }
  LineSample SampleDataLine() override;
  int SampleValue(const LineSample& s) override;
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  int FlushLines() override;
  bool Batches() const override { return device != nullptr; }
  bool SetsClockDataAtOnce() const override { return false; }
  I2CAdapter* NativeI2C() override { return device ? this : nullptr; }
  SpiQueue* NativeSpi() override { return device ? this : nullptr; }

  // I2CAdapter (the device is opened by OpenPort).
  int Open(const std::string&) override { return device ? 0 : E2ERR_BOARDNOTFOUND; }
  void Close() override {}
  int Transfer(std::vector<I2CMessage>& messages) override { return RunI2C(messages, true); }
  int TransferWithoutStop(std::vector<I2CMessage>& messages) override { return RunI2C(messages, false); }
  void SetClockHz(uint32_t hz) override;   // SPI: fixed near 1.5 MHz; I2C: see SetI2CClockHz
  void SetI2CClockHz(uint32_t hz) override;
  void Idle(long us) override { HoldMicroseconds(us); }
  std::string LastError() const override;

  // SpiQueue.
  int64_t QueueByte(uint8_t out) override;
  int Answer(int64_t slot) override;
  // Full SPI packets of one transfer.
  int RoundTripBytes() const override { return kPacketsPerTransfer * (Ch341Device::kPacketBytes - 1); }

 private:
  int RunI2C(std::vector<I2CMessage>& messages, bool stop);
  // The packets sent at once, the queue before them: 0 or a code.
  int Send(const Ch341Packets& p, std::vector<uint8_t>* answers);
  void Fail(int code);

  // A role's UIO pin at a level on the wire (the row's inversion applied to v).
  void SetRole(int role, int v);
  uint8_t Mask(int role) const { return static_cast<uint8_t>(1u << wiring.lines.pin[role]); }
  int64_t NextSlot() const { return answers.End() + queue.QueuedAnswers(); }
  // The answer byte at a slot as it came: sends what is queued first.
  int Raw(int64_t slot);

  const BoardRow& wiring;
  UsbCalls* usb = nullptr;   // the library the device was opened through
  std::string which;         // the CH341Device setting, naming the board in notices
  std::string lostReason;    // why the board failed mid-job
  std::unique_ptr<Ch341Device> device;
  Ch341Queue queue;
  Ch341Uio uio{queue};
  AnswerLog answers;
  int failed = 0;
};
