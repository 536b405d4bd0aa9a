#include "sim/simsocket.h"

#include "sim/simchipfile.h"
#include "sim/simtracefile.h"

namespace {
// A chip that keeps answering its own changes is cut off after this many rounds.
constexpr int kMaxSettleRounds = 4;
}  // namespace

SimSocket::SimSocket(std::unique_ptr<SimChip> c, const SimClock& clk, SimChipFile* f, SimTraceFile* t,
                     bool boardSharesDataWire)
    : chip(std::move(c)), clock(clk), file(f), trace(t), sharedWire(boardSharesDataWire) {
  // The board's first Drive puts every wire in the trace.
  lines = Resolve(clock.Now());
}

// A detached board supplies nothing: the chip powers down and is saved.
SimSocket::~SimSocket() {
  SimBoardDrive off = drive;
  off.power = false;
  Drive(off);
  SaveChip();
}

// An empty socket reads back the board's own data line: the board's I2C
// socket ties data out and data in to the one SDA pin whether or not a chip
// sits in it.
bool SimSocket::Shared() const { return sharedWire || !chip || chip->SharesDataWire(); }

SimPin SimSocket::ChipPin(SimTime now) const {
  return chip && drive.power ? chip->DataOut(now) : SimPin::kReleased;
}

SimLines SimSocket::Resolve(SimTime now) const {
  SimLines l;
  l.power = drive.power;
  l.reset = drive.reset;
  bool powered = chip && drive.power;
  l.clock = drive.clock && !(powered && chip->HoldsClockLow(now));
  l.data = drive.data && !(Shared() && ChipPin(now) == SimPin::kLow);
  return l;
}

bool SimSocket::ResolveDataToBoard(SimTime now) const {
  bool chipLevel = ChipPin(now) != SimPin::kLow;   // released reads 1 through the pull-up
  return Shared() ? drive.data && chipLevel : chipLevel;
}

void SimSocket::Settle(SimTime now) {
  for (int round = 0; round < kMaxSettleRounds; ++round) {
    SimLines next = Resolve(now);
    if (next == lines) return;
    SimLines before = lines;
    lines = next;
    if (chip && drive.power) chip->OnLines(next, before, now);
  }
}

void SimSocket::Drive(const SimBoardDrive& d) {
  SimTime now = clock.Now();
  bool wasPowered = drive.power;
  drive = d;
  if (chip && !wasPowered && drive.power) chip->PowerUp(now);
  Settle(now);
  if (chip && wasPowered && !drive.power) {
    chip->PowerDown(now);
    SaveChip();
  }
  Trace(now);
}

bool SimSocket::DataToBoard() {
  SimTime now = clock.Now();
  Settle(now);
  Trace(now);
  return ResolveDataToBoard(now);
}

bool SimSocket::ClockWire() {
  SimTime now = clock.Now();
  Settle(now);
  Trace(now);
  return lines.clock;
}

void SimSocket::Trace(SimTime now) {
  if (trace == nullptr) return;
  trace->Change(kTraceClk, lines.clock, now);
  trace->Change(kTraceDout, drive.data, now);
  trace->Change(kTraceDin, ResolveDataToBoard(now), now);
  trace->Change(kTraceRst, drive.reset, now);
  trace->Change(kTracePwr, drive.power, now);
}

int SimSocket::SaveChip() {
  if (!chip || !file || !chip->AnyDirty()) return 0;
  chip->StoreTo(*file);
  int r = file->Save();
  if (r == 0) chip->ClearDirty();
  return r;
}
