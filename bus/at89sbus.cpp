#include "bus/at89sbus.h"

#include <vector>

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

namespace {
constexpr int kProgEnable1 = 0xAC, kProgEnable2 = 0x53;
constexpr int kChipErase2 = 0x04;
constexpr int kReadCode = 0x01, kWriteCode = 0x02;
constexpr int kReadData = 0x05, kWriteData = 0x06;
constexpr int kWriteLock2 = 0x07;
constexpr int kRun = 512;   // bytes read in one exchange on a batching board
}  // namespace

// RST of these parts is active high: programming needs the pin high, which
// the cables give for a released reset line.
At89sBus::At89sBus() { resetHeld = 0; }

void At89sBus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().spiSpeed);
  bitDelay = BitDelayUs(kAt89sBitDelayUs, speed);
}

void At89sBus::Send3(int b1, int b2, int b3) {
  if (interface == nullptr) return;
  ShiftOutByte(b1 & 0xFF);
  ShiftOutByte(b2 & 0xFF);
  ShiftOutByte(b3 & 0xFF);
}

void At89sBus::QueueRead3(int b1, int b2, LineSample bits[8]) {
  ShiftOutByte(b1 & 0xFF);
  ShiftOutByte(b2 & 0xFF);
  QueueInByte(bits);
}

int At89sBus::Read3(int b1, int b2) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  LineSample bits[8];
  QueueRead3(b1, b2, bits);
  return ByteOf(bits);
}

int At89sBus::ResetBus() {
  SpiReset();
  ApplySpeedSetting();
  byteWriteDelay = kByteWriteDelayMs;
  eraseDelay = kEraseDelayMs;
  if (interface == nullptr) return 0;
  DelayMilliseconds(Settings().at89DelayAfterResetMs);
  Send3(kProgEnable1, kProgEnable2, 0x00);
  return 0;
}

int At89sBus::ReadCodeByte(int a) { return Read3(kReadCode | CodeHighBits(a), a); }

void At89sBus::WriteCodeByte(int a, int data) { Send3(kWriteCode | CodeHighBits(a), a, data); }

int At89sBus::ReadDataByte(int a) { return Read3(kReadData | DataHighBits(a), a); }

void At89sBus::WriteDataByte(int a, int data) { Send3(kWriteData | DataHighBits(a), a, data); }

int At89sBus::ReadRun(int memory, int start, int n, uint8_t* buffer) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  std::vector<LineSample> bits(static_cast<size_t>(n) * 8);
  for (int i = 0; i < n; ++i) {
    const int a = start + i;
    QueueRead3(memory == 1 ? kReadData | DataHighBits(a) : kReadCode | CodeHighBits(a), a,
               &bits[static_cast<size_t>(i) * 8]);
  }
  for (int i = 0; i < n; ++i) {
    const int v = ByteOf(&bits[static_cast<size_t>(i) * 8]);
    if (v < 0) return v;
    buffer[i] = static_cast<uint8_t>(v);
  }
  return 0;
}

int At89sBus::RunBytes() const { return interface != nullptr && interface->Batches() ? kRun : 1; }

int At89sBus::ReadBlock(int memory, uint8_t* buffer, int count) {
  if (buffer == nullptr || count < 0) return E2ERR_BADPARAM;
  const int run = RunBytes();
  for (int start = 0; start < count; start += run) {
    const int n = count - start < run ? count - start : run;
    if (int r = ReadRun(memory, start, n, buffer + start); r < 0) return r;
    const int last = start + n - 1;
    if (ReportProgress(last * 100 / count)) return last;
  }
  ReportProgress(100);
  return count;
}

int At89sBus::PollWriteDone(int memory, int address, int value, int limitMs) {
  const PollDeadline deadline(limitMs);
  for (;;) {
    const bool last = deadline.Passed();
    const int r = memory == 1 ? ReadDataByte(address) : ReadCodeByte(address);
    if (r < 0) return r;
    if (r == (value & 0xFF)) return 0;
    if (last) return -1;
  }
}

int At89sBus::WriteBlock(int memory, const uint8_t* buffer, int count) {
  if (buffer == nullptr || count < 0) return E2ERR_BADPARAM;
  uint8_t held[kRun];
  const int run = RunBytes();
  for (int i = 0; i < count; ++i) {
    // What the chip holds, read a run ahead.
    if (i % run == 0)
      if (int r = ReadRun(memory, i, count - i < run ? count - i : run, held); r < 0) return r;
    // Bytes the chip already holds are not written again, 0xFF included.
    if (held[i % run] != buffer[i]) {
      if (memory == 1)
        WriteDataByte(i, buffer[i]);
      else
        WriteCodeByte(i, buffer[i]);
      const int r = PollWriteDone(memory, i, buffer[i], kWritePollLimitMs);
      if (r < 0 && r != -1) return r;  // the board stopped answering
      if (r != 0) return 0;
    }
    if (ReportProgress(i * 100 / count)) return i;
  }
  ReportProgress(100);
  return count;
}

int At89sBus::EraseChip(int) {
  Send3(kProgEnable1, kChipErase2, 0x00);
  DelayMilliseconds(eraseDelay);
  ResetBus();
  return 0;
}

int At89sBus::WriteLock(int bits, int) {
  Send3(kProgEnable1, kWriteLock2 | (~bits & 0xFF), 0x00);
  DelayMilliseconds(static_cast<long>(kLockWaitWrites) * byteWriteDelay);
  return 0;
}

int At89sBus::WriteFuses(int, int) { return 0; }
int At89sBus::ReadLock(int) { return 0; }
int At89sBus::ReadFuses(int) { return 0; }
