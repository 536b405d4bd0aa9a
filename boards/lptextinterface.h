// Common base of the parallel-port boards: the choice between ppdev ("API"
// types) and direct register I/O ("I/O" types) on the program's shared
// parallel port objects, and the line operations that follow from a board's
// wiring table.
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

class LptExtInterface : public BusInterface {
 public:
  explicit LptExtInterface(const LptWiring& wiring, int accessMode = kLptApi)
      : wiring(wiring), accessMode(accessMode) {}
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
  int ClockDataHigh() override;
  int ClockDataLow() override;

 protected:
  // The board's state after OpenPort.
  virtual void Idle() = 0;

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

  const LptWiring& wiring;
  int accessMode;
};
