#include "bus/picbus.h"

#include <algorithm>
#include <vector>

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

namespace {

int fixedWaitDivisor = 1;

constexpr int kBulkEraseWaitMs = 40;
constexpr int kCodeProtectWaitMs = 20;
constexpr int kConfigSettleMs = 20;
constexpr int kResetHighMs = 150;
constexpr int kResetClockUs = 1000;
constexpr int kResetSettleMs = 10;
constexpr int kReadTurnaroundUs = 2;

}  // namespace

void StorePicWord(uint8_t* at, int word, int mask) {
  if (word == mask) word = 0xFFFF;
  at[0] = static_cast<uint8_t>(word & 0xFF);
  at[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

int LoadPicWord(const uint8_t* at) { return at[0] | (at[1] << 8); }

void QueuePicBits(BusIO& bus, LineSample* samples, int count) {
  BusInterface* iface = bus.GetInterface();
  for (int i = 0; i < count; ++i) {
    iface->SetClockLine(1);
    bus.DelayMicroseconds(bus.GetBitDelay());
    samples[i] = iface->SampleDataLine();
    iface->SetClockLine(0);
    bus.DelayMicroseconds(bus.GetBitDelay());
  }
}

void SetPicFixedWaitDivisor(int divisor) { fixedWaitDivisor = divisor > 0 ? divisor : 1; }
int PicFixedWaitDivisor() { return fixedWaitDivisor; }

PicBus::PicBus() { bitDelay = 6; }

void PicFixedWait(BusIO& bus, long us) {
  if (fixedWaitDivisor == 1 && us >= 1000 && us % 1000 == 0)
    bus.DelayMilliseconds(us / 1000);
  else
    bus.DelayMicroseconds(us / fixedWaitDivisor);
}

void PicBus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().picSpeed);
  bitDelay = BitDelayUs(kPicBitDelayUs, speed);
}

// ---------------------------------------------------------------------------
// Frames. The chip latches data on the falling clock edge and drives its
// output after the rising one.

void PicBus::ShiftOutBit(int bit) {
  interface->SetClockLine(1);
  interface->SetPicDataLine(bit);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
}

void PicBus::ShiftOutBits(int value, int count) {
  interface->SetClockLine(0);
  interface->SetPicDataLine(0);
  DelayMicroseconds(interface->GetCommandDelay());
  for (int i = 0; i < count; ++i) ShiftOutBit((value >> i) & 1);
  interface->SetPicDataLine(1);
}

void PicBus::QueueInBits(LineSample* samples, int count) {
  interface->SetClockLine(0);
  interface->SetPicDataLine(0);
  DelayMicroseconds(interface->GetCommandDelay());
  // Released, so that the chip can drive the line.
  interface->SetPicDataLine(1);
  DelayMicroseconds(kReadTurnaroundUs);
  QueuePicBits(*this, samples, count);
}

int PicBus::ShiftInBits(int count) {
  LineSample samples[kPicFrameBits];
  count = std::min(count, kPicFrameBits);
  QueueInBits(samples, count);
  return SampledBits(samples, count);
}

void PicBus::SendCommand(int command) { ShiftOutBits(command, 6); }

// A start bit 0, the data bits, a stop bit 0.
void PicBus::SendProgramWord(int word) { ShiftOutBits(((word & kProgMask) << 1) & 0xFFFF, 16); }
void PicBus::SendDataWord(int byte) { ShiftOutBits(((byte & kDataMask) << 1) & 0xFFFF, 16); }
int PicBus::ReceiveProgramWord() { return FrameValue(ShiftInBits(16), kProgMask); }
int PicBus::ReceiveDataWord() { return FrameValue(ShiftInBits(16), kDataMask); }

// ---------------------------------------------------------------------------
// Programming mode: MCLR from low to VPP while clock and data are low leaves
// the chip's address counter at 0.

int PicBus::ResetBus() {
  ApplySpeedSetting();
  if (interface == nullptr) return 0;
  interface->SetResetLine(1);
  HoldMs(kResetHighMs);
  interface->SetPicDataLine(0);
  interface->SetResetLine(0);
  interface->SetClockLine(1);
  HoldUs(kResetClockUs);
  interface->SetClockLine(0);
  HoldUs(kResetClockUs);
  interface->SetResetLine(1);
  HoldMs(kResetSettleMs);
  return 0;
}

int PicBus::ReadBlock(int memory, uint8_t* buffer, int length) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  const bool program = memory != 1;
  const int count = program ? length / 2 : length;
  if (interface->Batches()) return ReadRuns(program, buffer, count);
  int done = 0;
  for (; done < count; ++done) {
    SendCommand(program ? kReadProgramData : kReadDataData);
    const int word = program ? ReceiveProgramWord() : ReceiveDataWord();
    if (word < 0) return word;
    if (program)
      StorePicWord(buffer + 2 * done, word, kProgMask);
    else
      buffer[done] = static_cast<uint8_t>(word);
    SendCommand(kIncrementAddress);
    if (ReportProgress((done + 1) * 100 / count)) {
      ++done;
      return program ? done * 2 : done;
    }
  }
  ReportProgress(100);
  return program ? done * 2 : done;
}

void PicBus::ProgramLoaded() {
  SendCommand(kBeginProgramming);
  HoldMs(programCycleMs);
}

int PicBus::WriteBlock(int memory, const uint8_t* buffer, int length) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  const bool program = memory != 1;
  const int count = program ? length / 2 : length;
  if (program && latchedRows) return WriteRows(buffer, count);
  int done = 0;
  for (; done < count; ++done) {
    const int mask = program ? kProgMask : kDataMask;
    const int value = program ? LoadPicWord(buffer + 2 * done) : buffer[done];
    if (!SkipsBlank() || (value & mask) != mask) {
      if (program) {
        SendCommand(kLoadProgramData);
        SendProgramWord(value);
      } else {
        SendCommand(kLoadDataData);
        SendDataWord(value);
      }
      // Data EEPROM of the latched-row parts: one byte, internally timed.
      if (!program && latchedRows)
        PicBus::ProgramLoaded();
      else
        ProgramLoaded();
    }
    SendCommand(kIncrementAddress);
    if (ReportProgress((done + 1) * 100 / count)) {
      ++done;
      return program ? done * 2 : done;
    }
  }
  ReportProgress(100);
  return program ? done * 2 : done;
}

// Program memory in rows of eight words, from address 0: each word goes into
// the latch its low address bits select, and the last one of the row starts
// the externally timed cycle that writes all eight. A blank row is passed
// over when blank words are skipped.
int PicBus::WriteRows(const uint8_t* buffer, int count) {
  for (int start = 0; start < count; start += kRowWords) {
    const int n = count - start < kRowWords ? count - start : kRowWords;
    bool blank = true;
    for (int i = 0; i < n; ++i) blank = blank && (LoadPicWord(buffer + 2 * (start + i)) & kProgMask) == kProgMask;
    if (blank && SkipsBlank()) {
      for (int i = 0; i < n; ++i) SendCommand(kIncrementAddress);
    } else {
      for (int i = 0; i < n; ++i) {
        SendCommand(kLoadProgramData);
        SendProgramWord(LoadPicWord(buffer + 2 * (start + i)));
        if (i < n - 1) SendCommand(kIncrementAddress);
      }
      SendCommand(kBeginProgrammingOnly);
      HoldUs(kExternalProgramUs);
      SendCommand(kEndProgramming);
      HoldUs(kDischargeUs);
      SendCommand(kIncrementAddress);
    }
    if (ReportProgress((start + n) * 100 / count)) return 2 * (start + n);
  }
  ReportProgress(100);
  return 2 * count;
}

// ---------------------------------------------------------------------------
// Erase and code protection.

void PicBus::DisableCodeProtection() {
  SendCommand(kLoadConfiguration);
  SendProgramWord(kProgMask);
  for (int i = 0; i < 7; ++i) SendCommand(kIncrementAddress);   // to 0x2007
  SendCommand(kCodeProtect1);
  SendCommand(kCodeProtect7);
  SendCommand(kBeginProgramming);
  HoldMs(kCodeProtectWaitMs);
  SendCommand(kCodeProtect1);
  SendCommand(kCodeProtect7);
  HoldMs(kResetSettleMs);
  ResetBus();
}

int PicBus::EraseChip(int what) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (latchedRows) {
    // The bulk erases time themselves; only Chip Erase, from the
    // configuration memory, clears code protection.
    if (what == 7) {
      SendCommand(kLoadConfiguration);
      SendProgramWord(kProgMask);
      SendCommand(kChipErase);
      HoldMs(kBulkEraseWaitMs);
      ResetBus();
      return 0;
    }
    for (int bit : {1, 2}) {
      if (!(what & bit)) continue;
      SendCommand(bit == 1 ? kBulkEraseProgram : kBulkEraseData);
      HoldMs(kBulkEraseWaitMs);
      ResetBus();
    }
    return 0;
  }
  if (what == 7) DisableCodeProtection();
  if (what & 1) {
    SendCommand(kLoadProgramData);
    SendProgramWord(kProgMask);
    SendCommand(kBulkEraseProgram);
    SendCommand(kBeginProgramming);
    HoldMs(kBulkEraseWaitMs);
    ResetBus();
  }
  if (what & 2) {
    SendCommand(kLoadDataData);
    SendDataWord(kDataMask);
    SendCommand(kBulkEraseData);
    SendCommand(kBeginProgramming);
    HoldMs(kBulkEraseWaitMs);
    ResetBus();
  }
  return 0;
}

// Runs of word reads go out before any is read back: a round trip a run.
int PicBus::ReadRuns(bool program, uint8_t* buffer, int count) {
  std::vector<LineSample> samples(static_cast<size_t>(std::min(count, kPicReadRunWords) * kPicFrameBits));
  for (int start = 0; start < count; start += kPicReadRunWords) {
    const int n = std::min(count - start, kPicReadRunWords);
    for (int i = 0; i < n; ++i) {
      SendCommand(program ? kReadProgramData : kReadDataData);
      QueueInBits(&samples[static_cast<size_t>(i * kPicFrameBits)], kPicFrameBits);
      SendCommand(kIncrementAddress);
    }
    for (int i = 0; i < n; ++i) {
      const int frame = SampledBits(&samples[static_cast<size_t>(i * kPicFrameBits)], kPicFrameBits);
      const int word = FrameValue(frame, program ? kProgMask : kDataMask);
      if (word < 0) return word;
      if (program)
        StorePicWord(buffer + 2 * (start + i), word, kProgMask);
      else
        buffer[start + i] = static_cast<uint8_t>(word);
    }
    if (ReportProgress((start + n) * 100 / count)) return program ? (start + n) * 2 : start + n;
  }
  ReportProgress(100);
  return program ? count * 2 : count;
}

// ---------------------------------------------------------------------------
// Configuration memory 0x2000-0x2007.

int PicBus::ReadConfigBlock(uint8_t* buffer) {
  if (buffer == nullptr) return E2ERR_BADPARAM;
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  SendCommand(kLoadConfiguration);
  SendProgramWord(kProgMask);
  for (int i = 0; i < kConfigLocations; ++i) {
    SendCommand(kReadProgramData);
    const int word = ReceiveProgramWord();
    if (word < 0) return word;
    StorePicWord(buffer + 2 * i, word, kProgMask);
    SendCommand(kIncrementAddress);
  }
  ResetBus();
  return 0;
}

int PicBus::WriteConfigBlock(const uint16_t* words) {
  if (words == nullptr) return E2ERR_BADPARAM;
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  SendCommand(kLoadConfiguration);
  SendProgramWord(words[kConfigLocations - 1]);
  for (int i = 0; i < kConfigLocations; ++i) {
    if (words[i] != 0xFFFF) {
      SendCommand(kLoadProgramData);
      SendProgramWord(words[i]);
      SendCommand(kBeginProgramming);
      HoldMs(programCycleMs);
      SendCommand(kReadProgramData);
      const int got = ReceiveProgramWord();
      if (got < 0) return got;
      if (got != (words[i] & kProgMask)) return E2ERR_WRITEERROR;
    }
    SendCommand(kIncrementAddress);
  }
  HoldMs(kConfigSettleMs);
  ResetBus();
  return 0;
}

int PicBus::CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int bytewise) {
  if (first == nullptr || second == nullptr || length < 0) return E2ERR_BADPARAM;
  if (bytewise) {
    for (int i = 0; i < length; ++i)
      if (first[i] != second[i]) return 1;
    return 0;
  }
  if (length % 2) return E2ERR_BADPARAM;
  for (int i = 0; i < length; i += 2)
    if ((LoadPicWord(first + i) & kProgMask) != (LoadPicWord(second + i) & kProgMask)) return 1;
  return 0;
}
