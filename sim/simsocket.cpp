#include "sim/simsocket.h"

#include "sim/simchipfile.h"
#include "sim/simtracefile.h"

namespace {
// A chip that keeps answering its own changes is cut off after this many rounds.
constexpr int kMaxSettleRounds = 4;
}  // namespace

unsigned SimSocket::BitsOf(const SimBoardDrive& d) {
  return (d.power ? kPowerBit : 0u) | (d.reset ? kResetBit : 0u) | (d.clock ? kClockBit : 0u) |
         (d.data ? kDataBit : 0u) | (d.resetPin ? kResetPinBit : 0u);
}

// Until the board's first Drive nothing is powered: the wires carry the
// board's idle levels, and that Drive puts every wire in the trace.
SimSocket::SimSocket(std::unique_ptr<SimChip> c, const SimClock& clk, SimChipFile* f, SimTraceFile* t,
                     bool boardSharesDataWire)
    : chip(std::move(c)),
      chipAt(chip.get()),
      clock(clk),
      file(f),
      trace(t),
      shared(boardSharesDataWire || !chipAt || chipAt->SharesDataWire()),
      steady(chipAt && chipAt->OutputsSteady()),
      mayHoldClock(!steady || chipAt->MayHoldClock()),
      driveBits(BitsOf(SimBoardDrive{})),
      lineBits(driveBits) {
  SetLines(lineBits);
}

// A detached board supplies nothing: the chip powers down and is saved.
SimSocket::~SimSocket() {
  DriveBits(driveBits & ~kPowerBit, clock.Now());
  SaveChip();
}

SimBoardDrive SimSocket::Driven() const {
  SimBoardDrive d;
  d.power = (driveBits & kPowerBit) != 0;
  d.reset = (driveBits & kResetBit) != 0;
  d.clock = (driveBits & kClockBit) != 0;
  d.data = (driveBits & kDataBit) != 0;
  d.resetPin = (driveBits & kResetPinBit) != 0;
  return d;
}

void SimSocket::SetLines(unsigned bits) {
  lineBits = bits;
  lines.power = (bits & kPowerBit) != 0;
  lines.reset = (bits & kResetBit) != 0;
  lines.clock = (bits & kClockBit) != 0;
  lines.data = (bits & kDataBit) != 0;
  lines.resetPin = (bits & kResetPinBit) != 0;
}

// The wires from the board's drive and the chip's outputs at `now`, handed
// to the chip until they stay put; then the level the board reads on data
// in: the chip's output (released reads 1 through the pull-up), or on a
// shared wire the wired-AND with the board's own drive.
void SimSocket::Settle(SimTime now) {
  const unsigned d = driveBits;
  SimChip* const c = (d & kPowerBit) ? chipAt : nullptr;
  if (c == nullptr) {
    // Nothing powered in the socket: the wires are what the board drives.
    if (d != lineBits) SetLines(d);
    dataIn = !shared || (d & kDataBit);
    outputsKnown = false;
    settled = true;
    return;
  }
  bool ask = !outputsKnown;
  for (int round = 0;; ++round) {
    if (ask) {
      const bool low = c->DataOut(now) == SimPin::kLow;
      // A steady chip's clock hold is kept whatever the clock; another
      // chip is asked only while the clock is up.
      const bool holds = mayHoldClock && (steady || (d & kClockBit)) && c->HoldsClockLow(now);
      chipLow = low;
      chipPulls = (holds ? kClockBit : 0u) | (shared && low ? kDataBit : 0u);
      outputsKnown = steady;
    }
    const unsigned next = d & ~chipPulls;
    const bool same = next == lineBits;
    if (same || round == kMaxSettleRounds) {
      dataIn = shared ? (next & kDataBit) != 0 : !chipLow;
      settled = same && steady;
      return;
    }
    const SimLines before = lines;
    SetLines(next);
    c->OnLines(lines, before, now);
    ask = true;
  }
}

void SimSocket::Drive(const SimBoardDrive& d) { DriveBits(BitsOf(d), clock.Now()); }

// Power rising: the chip starts afresh before it sees the wires. Falling:
// it sees them go, then its memories are saved.
void SimSocket::DriveBits(unsigned bits, SimTime now) {
  bits &= kClockBit | kDataBit | kResetBit | kPowerBit | kResetPinBit;
  const unsigned was = driveBits;
  driveBits = bits;
  SimChip* const c = chipAt;
  if (c == nullptr || ((was ^ bits) & kPowerBit) == 0) {
    Settle(now);
  } else if (bits & kPowerBit) {
    c->PowerUp(now);
    outputsKnown = false;
    Settle(now);
  } else {
    Settle(now);
    c->PowerDown(now);
    SaveChip();
  }
  Trace(now);
}

// Settled wires stay as they are until the board drives again: a steady
// chip's outputs move only when it is called.
void SimSocket::Look(SimTime now) {
  if (!settled) Settle(now);
  Trace(now);
}

void SimSocket::Look() { Look(clock.Now()); }

bool SimSocket::DataToBoard() {
  Look(clock.Now());
  return dataIn;
}

bool SimSocket::ClockWire() {
  Look(clock.Now());
  return lines.clock;
}

void SimSocket::Trace(SimTime now) {
  SimTraceFile* const t = trace;
  if (t == nullptr) return;
  const unsigned levels = (lineBits & kClockBit) | (driveBits & (kDataBit | kResetBit | kPowerBit)) |
                          (dataIn ? kDataInBit : 0u);
  // While the trace still holds what this socket left in it, only the
  // channels that moved since can change it.
  const unsigned moved = t->Version() == tracedVersion ? levels ^ traced : ~0u;
  if (moved == 0) return;
  if (moved & kClockBit) t->Change(kTraceClk, levels & kClockBit, now);
  if (moved & kDataBit) t->Change(kTraceDout, levels & kDataBit, now);
  if (moved & kDataInBit) t->Change(kTraceDin, levels & kDataInBit, now);
  if (moved & kResetBit) t->Change(kTraceRst, levels & kResetBit, now);
  if (moved & kPowerBit) t->Change(kTracePwr, levels & kPowerBit, now);
  traced = levels;
  tracedVersion = t->Version();
}

int SimSocket::SaveChip() {
  if (!chipAt || !file || !chipAt->AnyDirty()) return 0;
  chipAt->StoreTo(*file);
  int r = file->Save();
  if (r == 0) chipAt->ClearDirty();
  return r;
}
