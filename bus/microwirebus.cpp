#include "bus/microwirebus.h"

#include <algorithm>

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

void MicroWireBus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().microwireSpeed);
  bitDelay = BitDelayUs(kMicroWireBitDelayUs, speed);
}

// ---------------------------------------------------------------------------
// Lines. Without an interface every line operation does nothing.

void MicroWireBus::SetCS(int level) {
  if (interface) interface->SetResetLine(level);
}

void MicroWireBus::SetSK(int level) {
  if (interface) interface->SetClockLine(level);
}

void MicroWireBus::SetDI(int level) {
  if (interface) interface->SetDataLine(level);
}

// A line that cannot be read is the board's error, never a 0 bit.
int MicroWireBus::ReadDO() {
  if (!interface) return 0;
  const int v = interface->ReadDataLine();
  return v < 0 ? v : v == 1;
}

// ---------------------------------------------------------------------------
// Bits and words.

void MicroWireBus::ShiftOutBit(int bit) {
  SetSK(0);
  SetDI(bit);
  DelayMicroseconds(bitDelay);
  SetSK(1);
  DelayMicroseconds(bitDelay);
  SetSK(0);
}

void MicroWireBus::ShiftOutWord(int value, int bits, int lsbFirst) {
  SetSK(0);
  for (int i = 0; i < bits; ++i) {
    const int pos = lsbFirst ? i : bits - 1 - i;
    ShiftOutBit((value >> pos) & 1);
  }
  SetDI(0);
}

int MicroWireBus::ShiftInWord(int bits, int lsbFirst) {
  LineSample samples[16];
  bits = std::min(bits, 16);
  QueueInWord(samples, bits);
  return WordOf(samples, bits, lsbFirst);
}

int MicroWireBus::ShiftInWordEarly(int bits, int lsbFirst) {
  if (bits <= 0) {
    SetSK(0);
    return 0;
  }
  LineSample samples[16];
  bits = std::min(bits, 16);
  QueueInWord(samples, bits, true);
  return WordOf(samples, bits, lsbFirst);
}

void MicroWireBus::QueueInWord(LineSample* samples, int bits, bool early) {
  SetSK(0);
  for (int i = 0; i < bits; ++i) {
    const bool pulse = !(early && i == 0);
    SetSK(0);
    DelayMicroseconds(bitDelay);
    if (pulse) {
      SetSK(1);
      DelayMicroseconds(bitDelay);
    }
    samples[i] = interface ? interface->SampleDataLine() : LineSample{};
    if (pulse) SetSK(0);
  }
}

int MicroWireBus::WordOf(const LineSample* samples, int bits, int lsbFirst) {
  return SampledBits(samples, bits, lsbFirst != 0);
}

void MicroWireBus::PutWord(uint8_t* buffer, int count, int length, int word, int bits) {
  if (bits == 16) {
    buffer[count] = static_cast<uint8_t>(word >> 8);
    if (count + 1 < length) buffer[count + 1] = static_cast<uint8_t>(word);
  } else {
    buffer[count] = static_cast<uint8_t>(word);
  }
}

int MicroWireBus::WaitWriteReady(int limitMs) {
  SetSK(0);
  SetCS(0);
  DelayMicroseconds(bitDelay);
  SetCS(1);
  DelayMicroseconds(bitDelay);
  SetSK(0);
  const PollDeadline deadline(limitMs);
  for (;;) {
    const bool last = deadline.Passed();
    const int ready = ReadDO();
    if (ready < 0) return ready;
    if (ready) return 0;
    if (last) return E2ERR_WRITETIMEOUT;
    DelayMicroseconds(1);
  }
}

int MicroWireBus::AddressBitsFor(int count) {
  if (count <= 0) return -1;
  const int top = count - 1;
  for (int bit = 15; bit >= 1; --bit)
    if (top & (1 << bit)) return bit + 1;
  return 1;
}

int MicroWireBus::ResetBus() {
  ApplySpeedSetting();
  SetSK(0);
  SetDI(1);
  SetCS(0);
  DelayMilliseconds(kResetDeselectMs);
  SetCS(1);
  DelayMilliseconds(kResetSettleMs);
  return 0;
}
