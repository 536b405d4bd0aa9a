#include "bus/imbus.h"

#include <algorithm>

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

IMBus::IMBus() { bitDelay = BitDelayUs(kIMBitDelayUs, BusSpeed::NORMAL); }

void IMBus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().imSpeed);
  bitDelay = BitDelayUs(kIMBitDelayUs, speed);
}

// Slaves take a bit on the rising clock edge and put theirs out on the
// falling one.
void IMBus::ShiftOutBit(int bit) {
  interface->SetClockLine(0);
  interface->SetDataLine(bit);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(1);
  DelayMicroseconds(bitDelay);
}

LineSample IMBus::QueueInBit() {
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(1);
  const LineSample sample = interface->SampleDataLine();
  DelayMicroseconds(bitDelay);
  return sample;
}

void IMBus::SendIdent(int id) {
  interface->SetResetLine(0);
  for (int i = 0; i < 8; ++i) ShiftOutBit((id >> i) & 1);
  interface->SetClockLine(1);
  interface->SetDataLine(1);
  interface->SetResetLine(1);
}

void IMBus::ShiftOutWord(int value, int bits) {
  for (int i = 0; i < bits; ++i) ShiftOutBit((value >> i) & 1);
  interface->SetClockLine(1);
  interface->SetDataLine(1);
}

int IMBus::ShiftInWord(int bits) {
  interface->SetClockLine(1);
  interface->SetDataLine(1);
  // The word is read back once it is clocked in: a round trip a word on a batching board.
  LineSample samples[16];
  bits = std::min(bits, 16);
  for (int i = 0; i < bits; ++i) samples[i] = QueueInBit();
  return SampledBits(samples, bits);
}

void IMBus::EndFrame() {
  interface->SetResetLine(0);
  DelayMicroseconds(bitDelay);
  interface->SetResetLine(1);
  DelayMicroseconds(bitDelay);
}

void IMBus::SetAddress(int address) {
  SendIdent(AddressId());
  ShiftOutWord(address, Width());
  EndFrame();
}

int IMBus::ReadWord() {
  SendIdent(ReadId());
  const int value = ShiftInWord(Width());
  EndFrame();
  return value;
}

void IMBus::WriteWord(int value) {
  SendIdent(WriteId());
  ShiftOutWord(value, Width());
  EndFrame();
}

int IMBus::WaitWriteDone() {
  if (writeDelay > 0) {
    DelayMilliseconds(writeDelay);
    return 0;
  }
  const PollDeadline deadline(kStatusLimitMs);
  for (;;) {
    const bool last = deadline.Passed();
    SetAddress(statusLocation);
    const int status = ReadWord();
    if (status < 0) return status;
    if (!(status & kBusyBit)) return 0;
    if (last) return E2ERR_WRITETIMEOUT;
  }
}

int IMBus::ResetBus() {
  ApplySpeedSetting();
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  interface->SetClockLine(1);
  interface->SetDataLine(1);
  interface->SetResetLine(1);
  DelayMilliseconds(kResetSettleMs);
  return 0;
}

int IMBus::ReadBlock(int address, uint8_t* buffer, int count) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  if (buffer == nullptr || count < 0 || address < 0) return E2ERR_BADPARAM;
  for (int i = 0; i < count; ++i) {
    SetAddress(address + i);
    const int value = ReadWord();
    if (value < 0) return value;
    buffer[i] = static_cast<uint8_t>(value & 0xFF);
    if (i % 4 == 0 && ReportProgress(i * 100 / count)) return i + 1;
  }
  ReportProgress(100);
  return count;
}

int IMBus::WriteBlock(int address, const uint8_t* buffer, int count) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  if (buffer == nullptr || count < 0 || address < 0) return E2ERR_BADPARAM;
  for (int i = 0; i < count; ++i) {
    const int value = buffer[i];
    bool stored = false;
    for (int attempt = 0; attempt < kWriteAttempts && !stored; ++attempt) {
      SetAddress(address + i);
      WriteWord(kErasePattern);
      if (int r = WaitWriteDone()) return r;
      // A poll leaves the status location in the address register.
      if (writeDelay <= 0) SetAddress(address + i);
      WriteWord(value);
      if (int r = WaitWriteDone()) return r;
      SetAddress(address + i);
      const int back = ReadWord();
      if (back < 0) return back;
      stored = back == value;
    }
    if (!stored) return E2ERR_WRITEERROR;
    if (ReportProgress(i * 100 / count)) return i + 1;
  }
  ReportProgress(100);
  return count;
}
