// The parallel-port boards as rows of data: a board's wiring table, its idle
// state, supply and reset sequences and the loop its test goes by, driven
// through ppdev ("API" types) or direct register I/O ("I/O" types) on the
// program's shared parallel port objects. A new board is one more row.
#pragma once

#include <cstdint>

#include "boards/businterface.h"

enum LptAccessMode { kLptApi = 0, kLptDirectIO = 1 };

// One logical line on a data register bit or a status register bit; an
// activeLow line is 1 while its bit is 0.
struct LptBit {
  uint8_t mask;   // 0: the board has no such line
  bool activeLow;
};

struct LptWiring {
  LptBit clock;     // outputs: data register
  LptBit dataOut;
  LptBit reset;
  LptBit dataIn;    // inputs: status register
  LptBit clockIn;   // mask 0: the clock cannot be read back
};

// Data register bits set (set true) or cleared, in one write.
struct LptStep {
  uint8_t mask;
  bool set;
};

// A loop on the board: `in` reads set while `out` is at `level`, clear at the other.
struct LptLoop {
  uint8_t out, in;
  bool level;
};

enum class LptTest {
  kNone,         // nothing to test by: the board counts as present
  kStatusLoops,  // either of the loops follows
  kDataLoop,     // data in follows data out through 0 then 1
};

struct LptBoardRow {
  LptWiring wiring;
  LptStep idle[1];            // the state after OpenPort
  LptStep resetEnable[1];     // before the reset line moves (mask 0: none)
  LptStep powerOn[4], powerOff[4];   // mask 0 ends a sequence
  bool powerIsReset;          // the supply is the reset line's: switching it lowers reset
  bool lowersClockData;       // clock and data low in one write; else LowerClockData does nothing
  LptTest test;
  LptLoop loops[2];
};

extern const LptBoardRow kEasyI2CBoard, kAvrIspBoard, kDt006Board;

class LptExtInterface : public BusInterface {
 public:
  explicit LptExtInterface(const LptBoardRow& row, int accessMode = kLptApi)
      : row(row), wiring(row.wiring), accessMode(accessMode) {}
  ~LptExtInterface() override;

  void SetAccessMode(int mode) { accessMode = mode ? kLptDirectIO : kLptApi; }
  int GetAccessMode() const { return accessMode; }
  const LptWiring& Wiring() const { return wiring; }

  int OpenPort(int port) override;
  void ClosePort() override;
  void SetDataLine(int v) override;
  void SetClockLine(int v) override;
  int ReadDataLine() override;
  int ReadClockLine() override;
  int ReleaseClockData() override;
  void LowerClockData() override;
  int ClockDataHigh() override;
  int ClockDataLow() override;
  int TestHardware(int port) override;
  int SetTargetPower(int on) override;
  void SetResetLine(int v) override;

 protected:
  // The board's state after OpenPort.
  void Idle() { Steps(row.idle, 1); }
  void Steps(const LptStep* steps, int n);

  // Register access through the path of the access mode; port 0 = the one selected.
  int ReadStatus(int port = 0);
  int WriteData(int value, int port = 0);
  int WriteDataMask(int mask, int operation);
  int LastData();

  // The data register with an output line set to logical v'.
  static int WithLine(int data, const LptBit& line, int level);
  // The logical level of an input line in a status byte.
  static int LineIn(int status, const LptBit& line);
  void DriveLine(const LptBit& line, int level);

  const LptBoardRow& row;
  const LptWiring& wiring;
  int accessMode;
};
