#include "boards/modemlineboard.h"

#include "base/errors.h"
#include "boards/portinterface.h"
#include "boards/rs232interface.h"
#include "ports/wait.h"

namespace {

class TtyModemLines : public ModemLineTransport, private RS232Interface {
 public:
  ~TtyModemLines() override = default;
  int Open(int port) override { return OpenSerial(port); }
  void Close() override { CloseSerial(); }
  int Drive(int line, int level) override { return level ? SetModemLines(line, 0) : SetModemLines(0, line); }
  // Lines moving the same way are one ioctl.
  int DrivePair(int first, int firstLevel, int second, int secondLevel) override {
    if (firstLevel == secondLevel) return Drive(first | second, firstLevel);
    int r = Drive(first, firstLevel);
    int d = Drive(second, secondLevel);
    return r ? r : d;
  }
  int Read(int line) override {
    int bits = line == kLineDsr ? GetDSR() : line == kLineCts ? GetCTS() : E2ERR_NOTSUPPORTED;
    return bits < 0 ? bits : bits != 0;
  }
  int Break(bool on) override { return SetTXD(on); }
  // The loop line alone, whatever the polarity.
  int DriveLoop(ModemLineBoard&, const BoardRow& row, int level) override {
    Drive(row.lines.pin[PinMap::kTestOut], level);
    return level;
  }
  bool TestsUnpowered() const override { return true; }
};

// Modem control and status register bits of a modem line.
constexpr int kModemControl = 4, kModemStatus = 6;
int ControlBit(int line) { return line == kLineRts ? 0x02 : line == kLineDtr ? 0x01 : 0; }
int StatusBit(int line) { return line == kLineCts ? 0x10 : line == kLineDsr ? 0x20 : 0; }

class UartModemLines : public ModemLineTransport, private PortInterface {
 public:
  int Open(int port) override { return OpenSerialPort(port); }
  void Close() override { CloseSerialPort(); }
  int Drive(int line, int level) override { return OutPortMask(ControlBit(line), level); }
  // One register write moves both.
  int DrivePair(int first, int firstLevel, int second, int secondLevel) override {
    int value = GetLastOutput();
    value = firstLevel ? value | ControlBit(first) : value & ~ControlBit(first);
    value = secondLevel ? value | ControlBit(second) : value & ~ControlBit(second);
    return OutPort(value, kModemControl);
  }
  int Read(int line) override {
    int status = InPort(kModemStatus);
    return status < 0 ? status : (status & StatusBit(line)) != 0;
  }
  int Break(bool on) override { return SetSerialBreak(on); }
  // Clock and data together to the level, the loop line read back from the register.
  int DriveLoop(ModemLineBoard& board, const BoardRow& row, int level) override {
    board.DriveClockData(level);
    return (GetLastOutput() & ControlBit(row.lines.pin[PinMap::kTestOut])) != 0;
  }
  bool TestsUnpowered() const override { return false; }
};

}  // namespace

std::unique_ptr<ModemLineTransport> MakeTtyModemLines() { return std::make_unique<TtyModemLines>(); }
std::unique_ptr<ModemLineTransport> MakeUartModemLines() { return std::make_unique<UartModemLines>(); }

ModemLineBoard::ModemLineBoard(const BoardRow& r, std::unique_ptr<ModemLineTransport> transport)
    : row(r), lines(std::move(transport)) {}

ModemLineBoard::~ModemLineBoard() { ClosePort(); }

int ModemLineBoard::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();   // another port: the board goes off there first
  int r = lines->Open(port);
  if (r == 0) portNumber = port;
  return r;
}

void ModemLineBoard::ClosePort() {
  if (portNumber == 0) return;
  SetTargetPower(0);
  portNumber = 0;
  lines->Close();
}

void ModemLineBoard::SetResetLine(int v) {
  if (portNumber == 0) return;
  lines->Break(Apply(v, kResetInverted) != 0);
}

void ModemLineBoard::SetDataLine(int v) {
  if (portNumber == 0) return;
  lines->Drive(Line(PinMap::kDataOut), Level(v, PinMap::kDataOut, kDataOutInverted));
}

void ModemLineBoard::SetPicDataLine(int v) { SetDataLine(row.picDataAsGiven ? v : !v); }

void ModemLineBoard::SetClockLine(int v) {
  if (portNumber == 0) return;
  lines->Drive(Line(PinMap::kClock), Level(v, PinMap::kClock, kClockInverted));
}

int ModemLineBoard::ReadDataLine() {
  if (portNumber == 0) return E2ERR_BOARDNOTFOUND;
  int r = lines->Read(Line(PinMap::kDataIn));
  if (r < 0) return r;
  return Apply(r ^ row.lines.inverted[PinMap::kDataIn], kDataInInverted);
}

int ModemLineBoard::DriveClockData(int level) {
  if (portNumber == 0) return 0;
  return lines->DrivePair(Line(PinMap::kClock), Level(level, PinMap::kClock, kClockInverted), Line(PinMap::kDataOut),
                          Level(level, PinMap::kDataOut, kDataOutInverted));
}

int ModemLineBoard::TestHardware(int port) {
  int result = BeginPortTest(port);
  if (result == 0) {
    result = E2ERR_PORTNOTAVAILABLE;
    const bool unpowered = lines->TestsUnpowered();
    if (unpowered) {
      SetTargetPower(0);
      Wait::DelayMilliseconds(row.powerSettleMs);
    }
    bool ok = true;
    for (int level : {1, 0, 1}) {
      int out = lines->DriveLoop(*this, row, level);
      Wait::DelayMilliseconds(row.loopSettleUs / 1000);
      int in = out < 0 ? out : lines->Read(Line(PinMap::kTestIn));
      if (in < 0 || (in ^ row.lines.inverted[PinMap::kTestIn]) != (out ^ row.lines.inverted[PinMap::kTestOut])) {
        ok = false;
        break;
      }
    }
    if (ok) result = 0;
    if (unpowered) SetTargetPower(0);
  }
  EndPortTest();
  return result;
}
