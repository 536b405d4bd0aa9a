// The TTL pins of an FTDI chip in synchronous bit-bang mode as a line
// transport (settings FTDIDevice, FTDIPins, FTDIByteRate). Every line change
// is one byte on the device's byte clock, holds are repeated bytes, samples
// come back with the bytes: the engines' sequences go out in as few USB
// transfers as the device's FIFO allows.
#pragma once

#include <memory>
#include <string>

#include "boards/modemlineboard.h"
#include "boards/pinboard.h"
#include "ports/ftdidevice.h"
#include "ports/linetransport.h"

// A serial board's row on a USB-RS232 cable: each of its lines on the FT232R
// pin the cable has it on (D0 TXD, D2 RTS#, D3 CTS#, D4 DTR#, D5 DSR#),
// inverted by the cable's transceiver (and again where the board inverts it),
// its loop settling through the transceivers.
constexpr BoardRow CableRow(const BoardRow& board) {
  BoardRow r = board;
  for (int role = 0; role < PinMap::kRoles; ++role) {
    const int line = board.lines.pin[role];
    r.lines.pin[role] = line == kLineTxd ? 0 : line == kLineRts ? 2 : line == kLineCts ? 3 : line == kLineDtr ? 4
                                           : line == kLineDsr   ? 5
                                                                : -1;
    r.lines.inverted[role] = r.lines.pin[role] >= 0 && !board.lines.inverted[role];
  }
  r.loopSettleUs = 1000;
  return r;
}

class FtdiLines : public PinTransport {
 public:
  static constexpr int kDefaultByteRate = 1000000;
  // The FT232R's slowest bit-bang clock is about 2930 bytes a second.
  static constexpr int kMinByteRate = 3000;
  static constexpr int kMaxByteRate = 3000000;
  // Holds this long or longer flush the batch and wait on the host.
  static constexpr long kHostHoldUs = 2000;

  ~FtdiLines() override;

  int Open(const BoardRow* fixed, BoardRow* row) override;
  void Close() override;
  bool IsOpen() const override { return device != nullptr; }
  void Drive(int role, bool high) override;
  void DriveClockData(bool clockHigh, bool dataHigh) override;
  LineSample Sample(int role) override;
  int Level(const LineSample& s, int role) override;
  void HoldMicroseconds(long us) override;
  void HoldMilliseconds(long ms) override;
  bool Batches() const override { return device != nullptr; }
  int Flush() override { return device ? batch.Flush() : 0; }
  int Post() override { return device ? batch.Post() : 0; }
  bool WantsLead(const LineSample& awaited) const override;
  int Failure() const override { return 0; }
  const char* PinSetting() const override { return "FTDIPins"; }

  int64_t BytePeriodNs() const { return periodNs; }
  const ByteBatch& Batch() const { return batch; }

 private:
  // The state s with a role's pin at a level (s when the role has no pin).
  uint8_t WithPin(uint8_t s, int role, bool high) const;
  // A transfer failed: the unplugged notice, once, and the code every later access gives.
  int Lost(const std::string& detail);

  std::unique_ptr<FtdiDevice> device;
  PinMap pins;
  ByteBatch batch;
  int64_t periodNs = 1000;
  std::string label;   // "FTDIDevice=<setting>", naming the device in notices
  int lost = 0;
};
