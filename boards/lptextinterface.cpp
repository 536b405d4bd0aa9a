#include "boards/lptextinterface.h"

#include "base/errors.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "base/systemreason.h"

LptExtInterface::~LptExtInterface() = default;

int LptExtInterface::ReadStatus(int port) {
  return accessMode == kLptDirectIO ? SharedLptIO().ReadStatus(port) : SharedLpt().ReadStatus(port);
}

int LptExtInterface::WriteData(int value, int port) {
  return accessMode == kLptDirectIO ? SharedLptIO().WriteData(value, port)
                                    : SharedLpt().WriteData(value, port);
}

int LptExtInterface::WriteDataMask(int mask, int operation) {
  return accessMode == kLptDirectIO ? SharedLptIO().WriteDataMask(mask, operation)
                                    : SharedLpt().WriteDataMask(mask, operation);
}

int LptExtInterface::LastData() {
  return accessMode == kLptDirectIO ? SharedLptIO().LastData() : SharedLpt().LastData();
}

int LptExtInterface::WithLine(int data, const LptBit& line, int level) {
  bool bit = line.activeLow ? !level : level;
  return bit ? (data | line.mask) : (data & ~line.mask);
}

int LptExtInterface::LineIn(int status, const LptBit& line) {
  bool bit = (status & line.mask) != 0;
  return (line.activeLow ? !bit : bit) ? 1 : 0;
}

void LptExtInterface::DriveLine(const LptBit& line, int level) {
  if (line.mask == 0) return;
  bool bit = line.activeLow ? !level : level;
  WriteDataMask(line.mask, bit ? 1 : 0);
}

int LptExtInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (ReadStatus(port) < 0) return E2ERR_PORTNOTAVAILABLE;
  portNumber = port;
  Idle();
  return 0;
}

void LptExtInterface::ClosePort() {
  if (portNumber == 0) return;
  // The ppdev device is released too, so that the printer driver or another
  // program can have the port between operations.
  if (accessMode == kLptDirectIO)
    SharedLptIO().Close();
  else
    SharedLpt().Close();
  portNumber = 0;
}

void LptExtInterface::SetDataLine(int v) {
  if (portNumber == 0) return;
  DriveLine(wiring.dataOut, Apply(v, kDataOutInverted));
}

void LptExtInterface::SetClockLine(int v) {
  if (portNumber == 0) return;
  DriveLine(wiring.clock, Apply(v, kClockInverted));
}

int LptExtInterface::ReadDataLine() {
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = ReadStatus();
  if (status < 0) return status;
  return Apply(LineIn(status, wiring.dataIn), kDataInInverted);
}

int LptExtInterface::ReadClockLine() {
  if (wiring.clockIn.mask == 0) return 1;
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = ReadStatus();
  if (status < 0) return status;
  return LineIn(status, wiring.clockIn);
}

int LptExtInterface::ReleaseClockData() {
  if (portNumber == 0) return 0;
  int data = WithLine(LastData(), wiring.clock, Apply(1, kClockInverted));
  data = WithLine(data, wiring.dataOut, Apply(1, kDataOutInverted));
  return WriteData(data);
}

int LptExtInterface::ClockDataHigh() { return ReadDataLine(); }

int LptExtInterface::ClockDataLow() { return !ReadDataLine(); }
