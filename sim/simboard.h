// Simulated programmer boards: the wiring between the port signals and the
// socket's wires, one table per board, as the boards are built. The serial
// board answers both the modem-line ioctls and the UART registers (the same
// hardware seen two ways); the parallel boards answer the ppdev calls and the
// parallel port registers.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/simsocket.h"

enum class SimBoardKind { kNone, kSerix, kJdm, kAvrIsp, kDt006, kEasyI2C };

class SimChipFile;
class SimTraceFile;

// The boards are plain classes without virtual functions: every line
// operation passes through them, and the seam object that holds a board
// knows from its port which class it is.
class SimBoard {
 public:
  SimBoard(SimBoardKind kind, bool serialPort, std::unique_ptr<SimSocket> socket);
  // Detaches the socket (the chip powers down and is saved), then flushes the trace.
  ~SimBoard();
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  SimBoardKind Kind() const { return kind; }
  bool OnSerialPort() const { return serialPort; }   // a SimSerialBoard, else a SimParallelBoard
  SimSocket& Socket() { return *at; }
  // What the board keeps until it is detached: the file its chip's memories
  // are saved to, and the trace to flush then (either may be null).
  void Keep(std::unique_ptr<SimChipFile> chipFile, SimTraceFile* trace);

 protected:
  SimBoardKind kind;
  bool serialPort;
  std::unique_ptr<SimSocket> socket;
  SimSocket* at;   // socket.get(), at hand for the line path

 private:
  std::unique_ptr<SimChipFile> keptFile;
  SimTraceFile* keptTrace = nullptr;
};

// A serial board's supply, taken from TXD through a diode and a capacitor:
// up while the line is, and for kHoldUpUs after it drops, so that it
// outlasts a short reset pulse.
class HeldUpSupply {
 public:
  static constexpr int64_t kHoldUpUs = 50000;
  // The line's level at `now`: the supply then.
  bool Line(bool on, SimTime now) {
    if (on) {
      up = lineOn = true;
      return true;
    }
    if (lineOn) offAt = now;
    lineOn = false;
    if (up && now - offAt >= kHoldUpUs * 1000) up = false;
    return up;
  }
  // The supply gone at once (the line no longer driven at all).
  void Drop() { up = lineOn = false; }
  // Up, with the line off for the hold-up time by `now`: it has run out.
  bool RunsOut(SimTime now) const { return up && !lineOn && now - offAt >= kHoldUpUs * 1000; }

 private:
  bool up = false;
  bool lineOn = false;
  SimTime offAt = 0;
};

// Serix / JDM board on the modem lines: RTS clock, DTR data to the chip, TXD
// break reset and supply, CTS data from the chip, DSR looped from RTS. The
// Serix board's PIC adapter drives RB7 through an inverter; the JDM board
// drives it straight from DTR.
class SimSerialBoard : public SimBoard {
 public:
  static constexpr int64_t kSupplyHoldUpUs = HeldUpSupply::kHoldUpUs;

  SimSerialBoard(SimBoardKind kind, std::unique_ptr<SimSocket> socket, const SimClock& clock);

  void SetModemBits(int bits);     // TIOCM_RTS / TIOCM_DTR
  void ClearModemBits(int bits);
  int ModemBits();                 // outputs and CTS, DSR
  void SetBreak(bool on);

  // UART register view: modem control (base + 4) and modem status (base + 6).
  void WriteModemControl(uint8_t value);
  uint8_t ModemControl() const;
  uint8_t ModemStatus();

 private:
  // Drives the socket with the outputs and the supply at `now`.
  void Update(SimTime now);
  // A read: the supply may have fallen since; else only a look at the wires.
  void Refresh(SimTime now);

  SimClockReader clock;
  bool wired;               // a Serix or JDM board: the lines reach the socket
  bool invertsData;         // the Serix board's PIC adapter holds the chip
  int outputs = 0;          // kLineRts | kLineDtr
  bool breakOn = false;
  HeldUpSupply supply;
};

// AVR ISP, DT-006 and EasyI2C boards on the parallel port registers.
class SimParallelBoard : public SimBoard {
 public:
  SimParallelBoard(SimBoardKind kind, std::unique_ptr<SimSocket> socket);

  void WriteData(uint8_t value);
  void WriteControl(uint8_t value) { control = value; }
  uint8_t Data() const { return data; }
  uint8_t Control() const { return control; }
  uint8_t ReadStatus();

 private:
  void Update();

  // From the board's wiring table, for every data register value: the
  // socket wires it drives, and the status pins before the socket's own.
  uint8_t wires[256];
  uint8_t statusOf[256];
  uint8_t dataInPin;       // status pin carrying the data to the board, 0 none
  uint8_t clockSensePin;   // status pin reading the clock wire back, 0 none
  uint8_t data = 0;
  uint8_t control = 0;
};

// Does this board join its data out and data in on one wire (EasyI2C)?
bool SimBoardSharesDataWire(SimBoardKind kind);
