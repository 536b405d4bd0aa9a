// A board on a serial port's modem lines, as a row of data: which modem line
// is the clock, data out and data in, with the board's own inversion of each,
// the TXD break as reset and supply, and the loop the board's test goes by.
// Its lines are SerialLineBits values and kLineTxd.
// The lines move through a transport: the tty's modem-line ioctls or the
// UART's registers. A new board of this kind is one more row.
#pragma once

#include <memory>

#include "boards/boardrow.h"
#include "boards/businterface.h"
#include "ports/seriallines.h"

// TXD held at space by a break: the serial boards' reset and supply. Not a
// modem-line bit of the kernel.
constexpr int kLineTxd = 0x10000;

// RTS clock, DTR data out, CTS data in, the TXD break as reset and supply,
// DSR looped back from RTS.
inline constexpr BoardRow kSerixBoard = {
    .lines = WiredLines({.clock = {kLineRts}, .dataOut = {kLineDtr}, .dataIn = {kLineCts}, .reset = {kLineTxd},
                .power = {kLineTxd}, .testOut = {kLineRts}, .testIn = {kLineDsr}}),
    .powerSettleMs = 100, .loopSettleUs = 50000, .picDataAsGiven = false};
// The Serix wiring, the PIC's data line straight from DTR.
inline constexpr BoardRow kJdmBoard = {
    .lines = kSerixBoard.lines, .powerSettleMs = 100, .loopSettleUs = 50000, .picDataAsGiven = true};

// Outputs on RTS or DTR, inputs on CTS or DSR, reset and supply the TXD
// break: the lines every serial transport moves.
constexpr bool ModemRowIsWired(const BoardRow& r) {
  const PinMap& m = r.lines;
  auto out = [&m](int role) { return m.pin[role] == kLineRts || m.pin[role] == kLineDtr; };
  auto in = [&m](int role) { return m.pin[role] == kLineCts || m.pin[role] == kLineDsr; };
  return out(PinMap::kClock) && out(PinMap::kDataOut) && m.pin[PinMap::kClock] != m.pin[PinMap::kDataOut] &&
         out(PinMap::kTestOut) && in(PinMap::kDataIn) && in(PinMap::kTestIn) && m.pin[PinMap::kReset] == kLineTxd &&
         !m.inverted[PinMap::kReset] && r.PowerIsReset();
}
static_assert(ModemRowIsWired(kSerixBoard) && ModemRowIsWired(kJdmBoard));

class ModemLineBoard;

// What moves a serial port's modem lines. Lines are SerialLineBits values.
class ModemLineTransport {
 public:
  virtual ~ModemLineTransport() = default;
  virtual int Open(int port) = 0;
  virtual void Close() = 0;
  virtual int Drive(int line, int level) = 0;
  // Two lines to their levels, the first before the second where they are
  // two changes.
  virtual int DrivePair(int first, int firstLevel, int second, int secondLevel) = 0;
  // The level of an input line, or a negative code.
  virtual int Read(int line) = 0;
  virtual int Break(bool on) = 0;
  // Sets the board's loop-out to `level` the way this transport's test does
  // it; the level the loop-out line then has, or a negative code.
  virtual int DriveLoop(ModemLineBoard& board, const BoardRow& row, int level) = 0;
  // Whether the test switches the supply off first.
  virtual bool TestsUnpowered() const = 0;
};

// The termios ioctls of the COM<n>Device tty (interface types Serix and JDM).
std::unique_ptr<ModemLineTransport> MakeTtyModemLines();
// The UART's registers: modem control at base + 4, modem status at base + 6,
// the break through the device that claims the port.
std::unique_ptr<ModemLineTransport> MakeUartModemLines();

class ModemLineBoard : public BusInterface {
 public:
  ModemLineBoard(const BoardRow& row, std::unique_ptr<ModemLineTransport> transport);
  ~ModemLineBoard() override;

  int OpenPort(int port) override;
  void ClosePort() override;
  int TestHardware(int port) override;
  int SetTargetPower(int on) override { return SupplyFromResetLine(on); }
  void SetResetLine(int v) override;
  void SetDataLine(int v) override;
  void SetPicDataLine(int v) override;
  void SetClockLine(int v) override;
  int ReadDataLine() override;
  int ReadClockLine() override { return 1; }
  int ReleaseClockData() override { return DriveClockData(1); }
  void LowerClockData() override { DriveClockData(0); }
  int ClockDataHigh() override { return ReadDataLine(); }
  int ClockDataLow() override { return !ReadDataLine(); }

  // Clock and data out to one logical level: one change when the transport
  // can make it one, else the clock first.
  int DriveClockData(int level);

 private:
  // A role's modem line, and the level it takes for logical v.
  int Line(int role) const { return row.lines.pin[role]; }
  int Level(int v, int role, int polarityBit) const { return Apply(v, polarityBit) ^ row.lines.inverted[role]; }

  const BoardRow row;
  std::unique_ptr<ModemLineTransport> lines;
};
