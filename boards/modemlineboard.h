// A board on a serial port's modem lines, as a row of data: which modem line
// is the clock, data out and data in, with the board's own inversion of each,
// the TXD break as reset and supply, and the loop the board's test goes by.
// The lines move through a transport: the tty's modem-line ioctls or the
// UART's registers. A new board of this kind is one more row.
#pragma once

#include <memory>

#include "boards/businterface.h"
#include "ports/seriallines.h"

// A line of the port (a SerialLineBits value) and whether the board inverts it.
struct ModemPin {
  int line;
  bool inverted;
};

struct ModemBoardRow {
  ModemPin clock, dataOut;   // kLineRts / kLineDtr
  ModemPin dataIn;           // kLineCts / kLineDsr
  ModemPin loopOut, loopIn;  // the board's test loop: loopIn follows loopOut
  int powerSettleMs;         // the supply off before the loop is tried
  int loopSettleMs;          // the loop settles within this
  bool picDataAsGiven;       // the PIC data line driven as given, else through the board's inverter
};

// RTS clock, DTR data out, CTS data in, DSR looped back from RTS.
inline constexpr ModemBoardRow kSerixBoard = {
    {kLineRts, false}, {kLineDtr, false}, {kLineCts, false}, {kLineRts, false},
    {kLineDsr, false}, 100, 50, false};
// The Serix wiring, the PIC's data line straight from DTR.
inline constexpr ModemBoardRow kJdmBoard = {
    {kLineRts, false}, {kLineDtr, false}, {kLineCts, false}, {kLineRts, false},
    {kLineDsr, false}, 100, 50, true};

// Outputs on RTS or DTR and inputs on CTS or DSR: the lines every transport moves.
constexpr bool ModemRowIsWired(const ModemBoardRow& r) {
  auto out = [](const ModemPin& p) { return p.line == kLineRts || p.line == kLineDtr; };
  auto in = [](const ModemPin& p) { return p.line == kLineCts || p.line == kLineDsr; };
  return out(r.clock) && out(r.dataOut) && r.clock.line != r.dataOut.line && out(r.loopOut) && in(r.dataIn) &&
         in(r.loopIn);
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
  virtual int DriveLoop(ModemLineBoard& board, const ModemBoardRow& row, int level) = 0;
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
  ModemLineBoard(const ModemBoardRow& row, std::unique_ptr<ModemLineTransport> transport);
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
  int Level(int v, const ModemPin& pin, int polarityBit) const { return Apply(v, polarityBit) ^ pin.inverted; }

  const ModemBoardRow row;
  std::unique_ptr<ModemLineTransport> lines;
};
