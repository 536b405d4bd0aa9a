#include "sim/simboard.h"

#include "interfaces/seriallines.h"

namespace {

// Parallel boards as built: which data register bit drives which socket
// wire, and which status pin reads what back. A wire marked activeLow is 1
// while its bit is 0 (an inverting buffer or an open collector).
struct ParallelOutput {
  int bit;   // D0..D7, -1 not wired
  bool activeLow;
};

struct ParallelLoop {
  int fromBit;       // data bit wired straight to a status pin, -1 none
  uint8_t toPin;
};

struct ParallelWiring {
  SimBoardKind kind;
  ParallelOutput clock, data, reset, power;   // power not wired: supplied all the time
  uint8_t dataInPin;       // status pin carrying the data to the board
  uint8_t clockSensePin;   // status pin reading the clock wire back, 0 none
  ParallelLoop loops[2];   // the board test's wire loops
};

constexpr ParallelWiring kParallelBoards[] = {
    // AVR ISP: SCK D4, MOSI D5, RESET D7 inverted, buffer supply/enable D3
    // active low; MISO on ACK; D0 to PAPER-OUT and D1 to BUSY for detection.
    {SimBoardKind::kAvrIsp, {4, false}, {5, false}, {7, true}, {3, true}, 0x40, 0, {{0, 0x20}, {1, 0x80}}},
    // DT-006: clock D3, data D0, reset D2 inverted; data from the chip on BUSY.
    {SimBoardKind::kDt006, {3, false}, {0, false}, {2, true}, {-1, false}, 0x80, 0, {{-1, 0}, {-1, 0}}},
    // EasyI2C: open-collector SCL on D0 and SDA on D1; SDA read on PAPER-OUT,
    // SCL on SELECT.
    {SimBoardKind::kEasyI2C, {0, true}, {1, true}, {-1, false}, {-1, false}, 0x20, 0x10, {{-1, 0}, {-1, 0}}},
    // Nothing plugged in.
    {SimBoardKind::kNone, {-1, false}, {-1, false}, {-1, false}, {-1, false}, 0, 0, {{-1, 0}, {-1, 0}}},
};

const ParallelWiring& WiringOf(SimBoardKind kind) {
  for (const ParallelWiring& w : kParallelBoards)
    if (w.kind == kind) return w;
  return kParallelBoards[sizeof kParallelBoards / sizeof kParallelBoards[0] - 1];
}

// Level of a wire driven by a data bit; `unwired` when the board has no such wire.
bool WireLevel(const ParallelOutput& out, uint8_t data, bool unwired) {
  if (out.bit < 0) return unwired;
  bool bit = (data >> out.bit) & 1;
  return out.activeLow ? !bit : bit;
}

// The status register holds the pin levels of ERROR, SELECT, PAPER-OUT and
// ACK as they are, and BUSY inverted by the port itself.
constexpr uint8_t kStatusPins = 0xF8;
constexpr uint8_t kBusyPin = 0x80;

// Modem lines of the serial board.
constexpr int kClockLine = kLineRts;
constexpr int kDataLine = kLineDtr;
constexpr int kDataInLine = kLineCts;
constexpr int kLoopFrom = kLineRts, kLoopTo = kLineDsr;

// UART register bits.
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20;

}  // namespace

bool SimBoardSharesDataWire(SimBoardKind kind) { return kind == SimBoardKind::kEasyI2C; }

SimBoard::SimBoard(SimBoardKind k, std::unique_ptr<SimSocket> s) : kind(k), socket(std::move(s)) {}

SimBoard::~SimBoard() = default;

// ---- serial

SimSerialBoard::SimSerialBoard(SimBoardKind k, std::unique_ptr<SimSocket> s, const SimClock& c)
    : SimBoard(k, std::move(s)), clock(c) {
  Update();
}

void SimSerialBoard::Update() {
  if (kind != SimBoardKind::kSerix) return;
  SimTime now = clock.Now();
  if (breakOn)
    supply = true;
  else if (supply && now - breakOffAt >= kSupplyHoldUpUs * 1000)
    supply = false;
  SimBoardDrive d;
  d.power = supply;
  d.reset = breakOn;
  d.clock = (outputs & kClockLine) != 0;
  d.data = (outputs & kDataLine) != 0;
  socket->Drive(d);
}

void SimSerialBoard::SetModemBits(int bits) {
  outputs |= bits & (kLineRts | kLineDtr);
  Update();
}

void SimSerialBoard::ClearModemBits(int bits) {
  outputs &= ~(bits & (kLineRts | kLineDtr));
  Update();
}

int SimSerialBoard::ModemBits() {
  Update();
  int bits = outputs;
  if (kind != SimBoardKind::kSerix) return bits;   // nothing answers
  if (socket->DataToBoard()) bits |= kDataInLine;
  if (outputs & kLoopFrom) bits |= kLoopTo;
  return bits;
}

void SimSerialBoard::SetBreak(bool on) {
  if (breakOn && !on) breakOffAt = clock.Now();
  breakOn = on;
  Update();
}

void SimSerialBoard::WriteModemControl(uint8_t value) {
  outputs = ((value & kMcrDtr) ? kLineDtr : 0) | ((value & kMcrRts) ? kLineRts : 0);
  Update();
}

uint8_t SimSerialBoard::ModemControl() const {
  return static_cast<uint8_t>(((outputs & kLineDtr) ? kMcrDtr : 0) | ((outputs & kLineRts) ? kMcrRts : 0));
}

uint8_t SimSerialBoard::ModemStatus() {
  int bits = ModemBits();
  return static_cast<uint8_t>(((bits & kLineCts) ? kMsrCts : 0) | ((bits & kLineDsr) ? kMsrDsr : 0));
}

// ---- parallel

SimParallelBoard::SimParallelBoard(SimBoardKind k, std::unique_ptr<SimSocket> s)
    : SimBoard(k, std::move(s)) {
  Update();
}

void SimParallelBoard::Update() {
  const ParallelWiring& w = WiringOf(kind);
  SimBoardDrive d;
  d.power = kind != SimBoardKind::kNone && WireLevel(w.power, data, true);
  d.reset = WireLevel(w.reset, data, false);
  d.clock = WireLevel(w.clock, data, true);
  d.data = WireLevel(w.data, data, true);
  socket->Drive(d);
}

void SimParallelBoard::WriteData(uint8_t value) {
  data = value;
  Update();
}

uint8_t SimParallelBoard::ReadStatus() {
  const ParallelWiring& w = WiringOf(kind);
  uint8_t pins = kStatusPins;   // unconnected inputs float high
  auto setPin = [&pins](uint8_t pin, bool level) {
    pins = static_cast<uint8_t>(level ? pins | pin : pins & ~pin);
  };
  for (const ParallelLoop& loop : w.loops)
    if (loop.fromBit >= 0) setPin(loop.toPin, (data >> loop.fromBit) & 1);
  if (w.dataInPin) setPin(w.dataInPin, socket->DataToBoard());
  if (w.clockSensePin) setPin(w.clockSensePin, socket->ClockWire());
  return static_cast<uint8_t>(pins ^ kBusyPin);
}
