#include "bus/at250bus.h"

#include <algorithm>
#include <vector>

#include "base/errors.h"
#include "boards/businterface.h"

int At250Bus::ResetBus() {
  SpiReset();
  Pause(bitDelay);
  return 0;
}

void At250Bus::EndCommand() {
  interface->SetResetLine(0);
  Pause(2 * bitDelay);
  interface->SetResetLine(1);
  Pause(bitDelay);
}

int At250Bus::ReadStatusRegister() {
  ShiftOutByte(kReadStatus);
  const int status = ShiftInByte();
  EndCommand();
  return status;
}

int At250Bus::WriteStatusRegister(int value) {
  SendCommand(kWriteEnable);
  ShiftOutByte(kWriteStatus);
  ShiftOutByte(value);
  EndCommand();
  return 0;
}

int At250Bus::WaitNotBusy(int limitMs) {
  // On a queueing board the first poll goes out with the command before it:
  // the time allowed starts once the chip has the command.
  const int first = ReadStatusRegister();
  if (first < 0) return first;
  if ((first & kBusyMask) == 0) return 1;
  const PollDeadline deadline(limitMs > 0 ? limitMs : kBusyLimitMs);
  for (;;) {
    const bool last = deadline.Passed();
    const int status = ReadStatusRegister();
    if (status < 0) return status;
    if ((status & kBusyMask) == 0) return 1;
    if (last) return 0;
  }
}

int At250Bus::WaitReady() {
  const int r = WaitNotBusy();
  if (r < 0) return r;
  return r ? 0 : E2ERR_WRITETIMEOUT;
}

void At250Bus::QueueReadAt(int address, LineSample bits[8]) {
  ShiftOutByte(kRead | (((address >> 8) & 1) << 3));
  ShiftOutByte(address & 0xFF);
  Pause(bitDelay);
  QueueInByte(bits);
  EndCommand();
}

int At250Bus::ReadByteAt(int address) {
  LineSample bits[8];
  QueueReadAt(address, bits);
  return ByteOf(bits);
}

int At250Bus::WriteByteAt(int address, int value) {
  ShiftOutByte(kWrite | (((address >> 8) & 1) << 3));
  ShiftOutByte(address & 0xFF);
  ShiftOutByte(value);
  EndCommand();
  return 0;
}

int At250Bus::ReadBlock(int address, uint8_t* buffer, int length) {
  if (interface->Batches()) return ReadRuns(address, buffer, length);
  for (int i = 0; i < length; ++i) {
    const int value = ReadByteAt(address + i);
    if (value < 0) return value;
    buffer[i] = static_cast<uint8_t>(value);
    if (i % 10 == 0 && ReportProgress(i * 100 / length)) {
      ReportProgress(100);
      return i;
    }
  }
  ReportProgress(100);
  return length;
}

int At250Bus::ReadRun() const {
  const SpiQueue* q = Native();
  return q ? std::max(kReadRun, q->RoundTripBytes()) : kReadRun;
}

// Runs of READs go out before any byte is read back: a round trip a run.
int At250Bus::ReadRuns(int address, uint8_t* buffer, int length) {
  const int run = ReadRun();
  std::vector<LineSample> bits(static_cast<size_t>(std::clamp(length, 0, run)) * 8);
  for (int start = 0; start < length; start += run) {
    const int n = std::min(length - start, run);
    for (int i = 0; i < n; ++i) {
      QueueReadAt(address + start + i, &bits[static_cast<size_t>(i) * 8]);
    }
    for (int i = 0; i < n; ++i) {
      const int value = ByteOf(&bits[static_cast<size_t>(i) * 8]);
      if (value < 0) return value;
      buffer[start + i] = static_cast<uint8_t>(value);
    }
    if (ReportProgress((start + n) * 100 / length)) {
      ReportProgress(100);
      return start + n;
    }
  }
  ReportProgress(100);
  return length;
}

int At250Bus::ReadOnward(uint8_t* buffer, int length, int progressBytes) {
  int count = 0;
  int failure = 0;
  if (interface->Batches()) {
    // Runs of the sequential read are clocked in before any byte is read back.
    const int run = ReadRun();
    std::vector<LineSample> bits(static_cast<size_t>(std::clamp(length, 0, run)) * 8);
    while (count < length && failure == 0) {
      const int n = std::min(length - count, run);
      for (int i = 0; i < n; ++i) QueueInByte(&bits[static_cast<size_t>(i) * 8]);
      for (int i = 0; i < n && failure == 0; ++i) {
        const int value = ByteOf(&bits[static_cast<size_t>(i) * 8]);
        if (value < 0)
          failure = value;
        else
          buffer[count + i] = static_cast<uint8_t>(value);
      }
      count += n;
      if (ReportProgress(static_cast<int>(count * 100LL / length))) break;
    }
  } else {
    for (; count < length; ++count) {
      if (count % progressBytes == 0 && ReportProgress(static_cast<int>(count * 100LL / length))) break;
      const int value = ShiftInByte();
      if (value < 0) {
        failure = value;
        break;
      }
      buffer[count] = static_cast<uint8_t>(value);
    }
  }
  EndCommand();
  return failure ? failure : count;
}

int At250Bus::WriteBlock(int address, const uint8_t* buffer, int length) {
  // A protected block would refuse the bytes silently.
  WriteStatusRegister(0);
  if (int e = WaitReady()) return e;
  for (int i = 0; i < length; ++i) {
    SendCommand(kWriteEnable);
    WriteByteAt(address + i, buffer[i]);
    if (int e = WaitReady()) return e;
    if ((i & 1) && ReportProgress(i * 100 / length)) {
      ReportProgress(100);
      return i;
    }
  }
  ReportProgress(100);
  return length;
}
