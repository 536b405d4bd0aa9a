#include "boards/pinboard.h"

#include "base/errors.h"
#include "base/systemreason.h"
#include "ports/wait.h"

PinBoard::PinBoard(std::unique_ptr<PinTransport> transport, const BoardRow* fixedRow)
    : lines(std::move(transport)), fixed(fixedRow) {}

PinBoard::~PinBoard() { ClosePort(); }

int PinBoard::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;
  if (int r = lines->Open(fixed, &row); r != 0) return r;
  portNumber = port;
  if (lines->Flush() != 0) {
    ClosePort();
    return E2ERR_PORTNOTAVAILABLE;
  }
  return 0;
}

void PinBoard::ClosePort() {
  if (lines->IsOpen()) {
    SetTargetPower(0);
    lines->Close();
  }
  portNumber = 0;
}

int PinBoard::SetTargetPower(int on) {
  if (!lines->IsOpen()) return 0;
  if (row.PowerIsReset()) {
    SupplyFromResetLine(on);
  } else {
    if (!on) DropLines();
    Set(PinMap::kPower, on);
  }
  return lines->Failure();
}

void PinBoard::SetClockDataLines(int clock, int data) {
  if (!lines->IsOpen()) return;
  lines->DriveClockData(Apply(clock, kClockInverted) != row.lines.inverted[PinMap::kClock],
                        Apply(data, kDataOutInverted) != row.lines.inverted[PinMap::kDataOut]);
}

int PinBoard::ReleaseClockData() {
  if (!lines->IsOpen()) return 0;
  DriveClockDataTogether(1);
  return lines->Failure();
}

void PinBoard::LowerClockData() {
  if (lines->IsOpen()) DriveClockDataTogether(0);
}

void PinBoard::HoldMicroseconds(long us) {
  if (lines->IsOpen())
    lines->HoldMicroseconds(us);
  else
    Wait::DelayMicroseconds(us);
}

void PinBoard::HoldMilliseconds(long ms) {
  if (lines->IsOpen())
    lines->HoldMilliseconds(ms);
  else
    Wait::DelayMilliseconds(ms);
}

LineSample PinBoard::SampleDataLine() {
  if (!lines->IsOpen()) return {E2ERR_BOARDNOTFOUND, -1};
  LineSample s = lines->Sample(PinMap::kDataIn);
  if (s.slot >= 0) return s;
  const int level = Logical(s.value, PinMap::kDataIn);
  return {level < 0 ? level : Apply(level, kDataInInverted), -1};
}

int PinBoard::SampleValue(const LineSample& s) {
  if (s.slot < 0) return s.value;
  if (!lines->IsOpen()) return E2ERR_BOARDNOTFOUND;
  const int level = Logical(lines->Level(s, PinMap::kDataIn), PinMap::kDataIn);
  return level < 0 ? level : Apply(level, kDataInInverted);
}

int PinBoard::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    if (!row.HasTestLoop()) {
      // Nothing on this wiring can be read back without a chip.
      SetSystemReasonText(std::string("cannot test this wiring: ") +
                          (fixed ? std::string("the board has no test loop")
                                 : std::string(lines->PinSetting()) +
                                       " has no test-out / test-in loop (wire a spare output pin to a spare input pin "
                                       "and name them test-out and test-in)"));
      result = E2ERR_NOTSUPPORTED;
    } else {
      // The loop is driven directly, whatever the polarity.
      result = LoopFollows([this](int level) {
        Set(PinMap::kTestOut, level);
        lines->HoldMicroseconds(row.loopSettleUs);
        const LineSample s = lines->Sample(PinMap::kTestIn);
        return Logical(s.slot < 0 ? s.value : lines->Level(s, PinMap::kTestIn), PinMap::kTestIn);
      });
      Set(PinMap::kTestOut, 0);
    }
    SetTargetPower(0);
  }
  EndPortTest();
  return result;
}
