#include "bus/sde2506bus.h"

#include <algorithm>

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

namespace {
constexpr int kAddressMask = 0x7F;
constexpr int kWriteBit = 0x80;   // after the seven address bits: 1 write, 0 read
}  // namespace

Sde2506Bus::Sde2506Bus() { bitDelay = BitDelayUs(kSde2506BitDelayUs, BusSpeed::NORMAL); }

void Sde2506Bus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().sdeSpeed);
  bitDelay = BitDelayUs(kSde2506BitDelayUs, speed);
}

void Sde2506Bus::SetCE(int level) { interface->SetResetLine(level); }

void Sde2506Bus::CycleWait() {
  if (cycleWaitUs >= 1000 && cycleWaitUs % 1000 == 0)
    DelayMilliseconds(cycleWaitUs / 1000);
  else
    DelayMicroseconds(cycleWaitUs);
}

// The chip takes a bit on the falling clock edge; it puts out its own bits
// on that edge too, so they are read while the clock is high.
void Sde2506Bus::ShiftOutBit(int bit) {
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(1);
  interface->SetDataLine(bit);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(0);
}

LineSample Sde2506Bus::QueueInBit() {
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(1);
  const LineSample sample = interface->SampleDataLine();
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(0);
  return sample;
}

void Sde2506Bus::ShiftOutBits(int value, int count) {
  interface->SetClockLine(0);
  for (int i = 0; i < count; ++i) ShiftOutBit((value >> i) & 1);
  DelayMicroseconds(bitDelay);
  interface->SetDataLine(1);
}

int Sde2506Bus::ShiftInBits(int count) {
  interface->SetClockLine(0);
  interface->SetDataLine(1);
  // The byte is read back once it is clocked in: a round trip a byte on a batching board.
  LineSample samples[16];
  count = std::min(count, 16);
  for (int i = 0; i < count; ++i) samples[i] = QueueInBit();
  return SampledBits(samples, count);
}

int Sde2506Bus::ResetBus() {
  ApplySpeedSetting();
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  interface->SetClockLine(0);
  interface->SetDataLine(1);
  // A command starts as CE falls: whatever the clock did while the lines
  // came up is dropped, also on a board whose supply is not on CE and
  // leaves CE low from the start.
  SetCE(1);
  DelayMicroseconds(bitDelay);
  SetCE(0);
  return 0;
}

int Sde2506Bus::ReadBlock(int address, uint8_t* buffer, int count) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  if (buffer == nullptr || count < 0 || address < 0) return E2ERR_BADPARAM;
  int i = 0;
  while (i < count) {
    SetCE(0);
    ShiftOutBits((address + i) & kAddressMask, 8);   // seven address bits, then 0: read
    SetCE(1);
    ShiftOutBit(1);   // the chip loads the addressed byte
    const int value = ShiftInBits(8);
    DelayMicroseconds(bitDelay + 1);
    SetCE(0);
    if (value < 0) return value;
    buffer[i] = static_cast<uint8_t>(value);
    const bool report = i % 4 == 0;
    ++i;
    if (report && ReportProgress((i - 1) * 100 / count)) return i;
  }
  ReportProgress(100);
  return count;
}

int Sde2506Bus::WriteBlock(int address, const uint8_t* buffer, int end) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  if (address < 0 || end < address || (buffer == nullptr && end > address)) return E2ERR_BADPARAM;
  const uint8_t* next = buffer;
  while (address < end) {
    SetCE(0);
    ShiftOutBits(*next++, 8);
    ShiftOutBits((address & kAddressMask) | kWriteBit, 8);
    SetCE(1);
    ShiftOutBit(1);   // starts the erase cycle
    interface->SetDataLine(1);
    CycleWait();
    SetCE(0);
    DelayMicroseconds(bitDelay / 2 + 1);
    interface->SetDataLine(0);
    DelayMicroseconds(bitDelay);
    SetCE(1);
    ShiftOutBit(0);   // starts the write cycle
    interface->SetDataLine(1);
    CycleWait();
    SetCE(0);
    const bool report = address % 2 == 1;
    ++address;
    if (report && ReportProgress((address - 1) * 100 / end)) return address;
  }
  ReportProgress(100);
  return address;
}
