// Simulated programmer boards: the wiring between the port signals and the
// socket's wires, one table per board, as the boards are built. The serial
// board answers both the modem-line ioctls and the UART registers (the same
// hardware seen two ways); the parallel boards answer the ppdev calls and the
// parallel port registers.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/simsocket.h"

enum class SimBoardKind { kNone, kSerix, kAvrIsp, kDt006, kEasyI2C };

class SimBoard {
 public:
  SimBoard(SimBoardKind kind, std::unique_ptr<SimSocket> socket);
  virtual ~SimBoard();
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  SimBoardKind Kind() const { return kind; }
  SimSocket& Socket() { return *socket; }

 protected:
  SimBoardKind kind;
  std::unique_ptr<SimSocket> socket;
};

// Serix / JDM board on the modem lines: RTS clock, DTR data to the chip, TXD
// break reset and supply, CTS data from the chip, DSR looped from RTS.
class SimSerialBoard : public SimBoard {
 public:
  // The supply is taken from TXD through a diode and a capacitor: it outlasts
  // a short reset pulse and falls after this long without break.
  static constexpr int64_t kSupplyHoldUpUs = 50000;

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
  void Update();

  const SimClock& clock;
  int outputs = 0;          // kLineRts | kLineDtr
  bool breakOn = false;
  bool supply = false;
  SimTime breakOffAt = 0;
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

  uint8_t data = 0;
  uint8_t control = 0;
};

// Does this board join its data out and data in on one wire (EasyI2C)?
bool SimBoardSharesDataWire(SimBoardKind kind);
