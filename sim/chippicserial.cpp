#include "sim/chippic.h"

namespace {
int chipTimeDivisor = 1;
}  // namespace

void SetPicChipTimeDivisor(int divisor) { chipTimeDivisor = divisor > 0 ? divisor : 1; }

int64_t PicChipTimeUs(int64_t datasheetUs) { return datasheetUs / chipTimeDivisor; }

void PicSerialChip::PowerUp(SimTime) {
  programMode = false;
  phase = Phase::kCommand;
  bits = shift = 0;
  out = SimPin::kReleased;
}

void PicSerialChip::OnLines(const SimLines& in, const SimLines& before, SimTime now) {
  if (!in.reset) {
    // MCLR low: the chip is held in reset and forgets the programming mode.
    programMode = false;
    out = SimPin::kReleased;
    return;
  }
  if (!before.reset) {
    // Only with clock and data low does VPP select the programming mode.
    programMode = !in.clock && !in.data;
    phase = Phase::kCommand;
    bits = shift = 0;
    out = SimPin::kReleased;
    if (programMode) EnterProgramMode(now);
    return;
  }
  if (!programMode) return;

  const bool rose = !before.clock && in.clock;
  const bool fell = before.clock && !in.clock;
  if (rose && phase == Phase::kDataOut) {
    // Bits 1-14 carry the word; the start and stop clocks leave the pin an input.
    if (bits >= 1 && bits <= 14)
      out = ((outFrame >> bits) & 1) ? SimPin::kHigh : SimPin::kLow;
    else
      out = SimPin::kReleased;
  }
  if (!fell) return;
  switch (phase) {
    case Phase::kCommand:
      shift |= (in.data ? 1 : 0) << bits;
      if (++bits == 6) {
        const int command = shift;
        bits = shift = 0;
        const Frame f = OnCommand(command, now);
        if (f == Frame::kIn) phase = Phase::kDataIn;
        if (f == Frame::kOut) {
          phase = Phase::kDataOut;
          outFrame = NextReadWord(now) << 1;
        }
      }
      break;
    case Phase::kDataIn:
      shift |= (in.data ? 1 : 0) << bits;
      if (++bits == 16) {
        const int frame = shift;
        bits = shift = 0;
        phase = Phase::kCommand;
        OnDataFrame(frame, now);
      }
      break;
    case Phase::kDataOut:
      if (++bits == 16) {
        bits = 0;
        phase = Phase::kCommand;
        out = SimPin::kReleased;
      }
      break;
  }
}
