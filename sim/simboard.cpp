#include "sim/simboard.h"

#include "ports/seriallines.h"
#include "sim/simchipfile.h"
#include "sim/simtracefile.h"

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

SimBoard::SimBoard(SimBoardKind k, bool serial, std::unique_ptr<SimSocket> s)
    : kind(k), serialPort(serial), socket(std::move(s)), at(socket.get()) {}

// The socket goes first: the chip is saved before its file goes.
SimBoard::~SimBoard() {
  at = nullptr;
  socket.reset();
  if (keptTrace) keptTrace->Flush();
}

void SimBoard::Keep(std::unique_ptr<SimChipFile> chipFile, SimTraceFile* trace) {
  keptFile = std::move(chipFile);
  keptTrace = trace;
}

// ---- serial

SimSerialBoard::SimSerialBoard(SimBoardKind k, std::unique_ptr<SimSocket> s, const SimClock& c)
    : SimBoard(k, true, std::move(s)),
      clock(c),
      wired(k == SimBoardKind::kSerix || k == SimBoardKind::kJdm),
      invertsData(k == SimBoardKind::kSerix && at->Chip() && at->Chip()->OnPicAdapter()) {
  if (wired) Update(clock.Now());
}

void SimSerialBoard::Update(SimTime now) {
  const bool reset = breakOn;
  const bool power = supply.Line(reset, now);
  const int out = outputs;
  // The AVR adapter of this board holds the reset pin low while TXD breaks.
  const unsigned wires = (power ? SimSocket::kPowerBit : 0u) |
                         (reset ? SimSocket::kResetBit : SimSocket::kResetPinBit) |
                         ((out & kClockLine) ? SimSocket::kClockBit : 0u) |
                         (((out & kDataLine) != 0) != invertsData ? SimSocket::kDataBit : 0u);
  at->DriveBits(wires, now);
}

void SimSerialBoard::Refresh(SimTime now) {
  if (supply.RunsOut(now))
    Update(now);   // the supply ran out
  else
    at->Look(now);
}

void SimSerialBoard::SetModemBits(int bits) {
  outputs |= bits & (kLineRts | kLineDtr);
  if (wired) Update(clock.Now());
}

void SimSerialBoard::ClearModemBits(int bits) {
  outputs &= ~(bits & (kLineRts | kLineDtr));
  if (wired) Update(clock.Now());
}

int SimSerialBoard::ModemBits() {
  if (!wired) return outputs;   // nothing answers
  Refresh(clock.Now());
  int bits = outputs;
  if (at->DataIn()) bits |= kDataInLine;
  if (outputs & kLoopFrom) bits |= kLoopTo;
  return bits;
}

void SimSerialBoard::SetBreak(bool on) {
  if (!wired) {
    breakOn = on;
    return;
  }
  breakOn = on;
  Update(clock.Now());
}

void SimSerialBoard::WriteModemControl(uint8_t value) {
  outputs = ((value & kMcrDtr) ? kLineDtr : 0) | ((value & kMcrRts) ? kLineRts : 0);
  if (wired) Update(clock.Now());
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
    : SimBoard(k, false, std::move(s)) {
  const ParallelWiring& w = WiringOf(k);
  for (unsigned d = 0; d < 256; ++d) {
    const auto v = static_cast<uint8_t>(d);
    const bool power = k != SimBoardKind::kNone && WireLevel(w.power, v, true);
    // The reset pin follows its data bit through a plain buffer: the wire's
    // logical level is what the interface asked for, the pin what the chip gets.
    const bool resetPin = w.reset.bit < 0 || ((d >> w.reset.bit) & 1);
    wires[d] = static_cast<uint8_t>((power ? SimSocket::kPowerBit : 0u) |
                                    (WireLevel(w.reset, v, false) ? SimSocket::kResetBit : 0u) |
                                    (resetPin ? SimSocket::kResetPinBit : 0u) |
                                    (WireLevel(w.clock, v, true) ? SimSocket::kClockBit : 0u) |
                                    (WireLevel(w.data, v, true) ? SimSocket::kDataBit : 0u));
    unsigned pins = kStatusPins;   // unconnected inputs float high
    for (const ParallelLoop& loop : w.loops)
      if (loop.fromBit >= 0)
        pins = ((d >> loop.fromBit) & 1) ? pins | loop.toPin : pins & ~unsigned{loop.toPin};
    statusOf[d] = static_cast<uint8_t>(pins);
  }
  dataInPin = w.dataInPin;
  clockSensePin = w.clockSensePin;
  Update();
}

void SimParallelBoard::Update() {
  SimSocket* const s = at;
  s->DriveBits(wires[data], s->Now());
}

void SimParallelBoard::WriteData(uint8_t value) {
  data = value;
  Update();
}

// One register read samples every pin at the same moment.
uint8_t SimParallelBoard::ReadStatus() {
  unsigned pins = statusOf[data];
  const unsigned dataPin = dataInPin, clockPin = clockSensePin;
  if (dataPin | clockPin) {
    SimSocket* const s = at;
    s->Look();
    if (dataPin) pins = s->DataIn() ? pins | dataPin : pins & ~dataPin;
    if (clockPin) pins = s->ClockIn() ? pins | clockPin : pins & ~clockPin;
  }
  return static_cast<uint8_t>((pins ^ kBusyPin) & 0xFF);
}
