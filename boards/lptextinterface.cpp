#include "boards/lptextinterface.h"

#include "base/errors.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "base/systemreason.h"
#include "ports/wait.h"

// Open collector SCL and SDA, both readable: D0 pulls SCL low, D1 pulls SDA
// low; SDA read on status 0x20, SCL on status 0x10. No reset line, no supply
// control; idle with both released high.
const LptBoardRow kEasyI2CBoard = {
    {/*clock*/ {0x01, true}, /*dataOut*/ {0x02, true}, /*reset*/ {0, false}, /*dataIn*/ {0x20, false},
     /*clockIn*/ {0x10, false}},
    {{0xFF, false}}, {{0, false}}, {}, {}, false, false, LptTest::kDataLoop, {}};

// D4 SCK, D5 MOSI, D7 RESET (low = reset); status 0x40 MISO. D2 enables the
// reset buffer, D3 the others and the supply, D6 a second supply switch; D1
// leads to the target supply. Test loops: D0 to status 0x20, D1 to status
// 0x80 (BUSY, read inverted).
const LptBoardRow kAvrIspBoard = {
    {/*clock*/ {0x10, false}, /*dataOut*/ {0x20, false}, /*reset*/ {0x80, true}, /*dataIn*/ {0x40, false},
     /*clockIn*/ {0, false}},
    {{0x0C, true}},
    {{0x04, false}},
    {{0x02, true}, {0x84, false}, {0x40, false}, {0x08, false}},
    {{0x08, true}, {0x40, true}, {0x84, true}},
    false,
    true,
    LptTest::kStatusLoops,
    {{0x01, 0x20, true}, {0x02, 0x80, false}}};

// D3 clock, D0 data out, D2 reset (low = reset); data in on status 0x80
// (BUSY), which reads clear for a high line. The supply is the reset line's;
// nothing to test by.
const LptBoardRow kDt006Board = {
    {/*clock*/ {0x08, false}, /*dataOut*/ {0x01, false}, /*reset*/ {0x04, true}, /*dataIn*/ {0x80, true},
     /*clockIn*/ {0, false}},
    {{0xFF, false}}, {{0, false}}, {}, {}, true, true, LptTest::kNone, {}};

namespace {
constexpr int kLoopSettleMs = 50;
}  // namespace

LptExtInterface::~LptExtInterface() = default;

void LptExtInterface::Steps(const LptStep* steps, int n) {
  for (int i = 0; i < n && steps[i].mask != 0; ++i) WriteDataMask(steps[i].mask, steps[i].set ? 1 : 0);
}

void LptExtInterface::SetResetLine(int v) {
  if (portNumber == 0) return;
  Steps(row.resetEnable, 1);
  DriveLine(wiring.reset, Apply(v, kResetInverted));
}

int LptExtInterface::SetTargetPower(int on) {
  if (row.powerIsReset) {
    SetResetLine(0);
    return 0;
  }
  if (portNumber == 0) return 0;
  if (on)
    Steps(row.powerOn, 4);
  else
    Steps(row.powerOff, 4);
  return 0;
}

void LptExtInterface::LowerClockData() {
  if (!row.lowersClockData || portNumber == 0) return;
  int data = WithLine(LastData(), wiring.clock, Apply(0, kClockInverted));
  WriteData(WithLine(data, wiring.dataOut, Apply(0, kDataOutInverted)));
}

int LptExtInterface::TestHardware(int port) {
  if (row.test == LptTest::kNone) return 0;
  int result = BeginPortTest(port);
  if (result == 0) {
    bool found = false;
    if (row.test == LptTest::kStatusLoops) {
      // A loop counts when its input follows both ways; the second loop is
      // tried whatever the first gave.
      for (const LptLoop& loop : row.loops) {
        bool follows = false;
        WriteDataMask(loop.out, loop.level ? 1 : 0);
        Wait::DelayMilliseconds(kLoopSettleMs);
        int s = ReadStatus();
        if (s >= 0 && (s & loop.in)) {
          WriteDataMask(loop.out, loop.level ? 0 : 1);
          Wait::DelayMilliseconds(kLoopSettleMs);
          s = ReadStatus();
          follows = s >= 0 && !(s & loop.in);
        }
        found = found || follows;
      }
    } else {
      SetDataLine(0);
      Wait::DelayMilliseconds(kLoopSettleMs);
      if (ReadDataLine() == 0) {
        SetDataLine(1);
        Wait::DelayMilliseconds(kLoopSettleMs);
        found = ReadDataLine() > 0;
      }
    }
    result = found ? 0 : E2ERR_PORTNOTAVAILABLE;
  }
  EndPortTest();
  return result;
}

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

// A board that reads the clock back has both lines high (or low) only when both read so.
int LptExtInterface::ClockDataHigh() {
  if (wiring.clockIn.mask == 0) return ReadDataLine();
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = ReadStatus();
  if (status < 0) return status;
  return Apply(LineIn(status, wiring.dataIn), kDataInInverted) && LineIn(status, wiring.clockIn);
}

int LptExtInterface::ClockDataLow() {
  if (wiring.clockIn.mask == 0) return !ReadDataLine();
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int status = ReadStatus();
  if (status < 0) return status;
  return !Apply(LineIn(status, wiring.dataIn), kDataInInverted) && !LineIn(status, wiring.clockIn);
}
