#include "bus/pic12bus.h"

#include <algorithm>
#include <vector>

#include "bus/busspeed.h"
#include "bus/picbus.h"
#include "base/errors.h"
#include "boards/businterface.h"

namespace {

constexpr int kResetHighMs = 200;
constexpr int kResetClockMs = 20;
constexpr int kResetLowMs = 10;
constexpr int kResetSettleMs = 10;
constexpr int kAfterPulseUs = 1000;
constexpr int kMovlwMask = 0x0F00;
constexpr int kMovlw = 0x0C00;
constexpr int kRetlwMask = 0x3C00;   // RETLW k is 11 01xx kkkk kkkk
constexpr int kRetlw = 0x3400;

}  // namespace

void Pic12Bus::HoldUs(long us) { PicFixedWait(*this, us); }

Pic12Bus::Pic12Bus() { bitDelay = 8; }

void Pic12Bus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().picSpeed);
  bitDelay = BitDelayUs(kPic12BitDelayUs, speed);
}

// ---------------------------------------------------------------------------
// Frames: the data line in the board's PIC sense, as PicBus drives it, so
// that one polarity setting serves every PIC family on a board.

void Pic12Bus::SetCore14(bool on) {
  core14 = on;
  if (atReset) addressCounter = on ? 0 : -1;
}

void Pic12Bus::ShiftOutBit(int bit) {
  interface->SetClockLine(1);
  interface->SetPicDataLine(bit);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
}

void Pic12Bus::ShiftOutBits(int value, int count) {
  interface->SetClockLine(0);
  interface->SetPicDataLine(0);
  for (int i = 0; i < count; ++i) ShiftOutBit((value >> i) & 1);
  interface->SetPicDataLine(1);
  FrameGap();
}

void Pic12Bus::QueueInBits(LineSample* samples, int count) {
  interface->SetClockLine(0);
  interface->SetPicDataLine(1);   // released for the chip
  QueuePicBits(*this, samples, count);
  FrameGap();
}

int Pic12Bus::ShiftInBits(int count) {
  LineSample samples[kPicFrameBits];
  count = std::min(count, kPicFrameBits);
  QueueInBits(samples, count);
  return SampledBits(samples, count);
}

void Pic12Bus::SendCommand(int command) {
  atReset = false;
  ShiftOutBits(command, 6);
}
void Pic12Bus::SendProgramWord(int word) { ShiftOutBits(((word & ProgMask()) << 1) & 0xFFFF, 16); }
int Pic12Bus::ReceiveProgramWord() { return FrameValue(ShiftInBits(16), ProgMask()); }

void Pic12Bus::IncrementAddress(int n) {
  for (int i = 0; i < n; ++i) {
    SendCommand(kIncrementAddress);
    ++addressCounter;
  }
}

// ---------------------------------------------------------------------------

int Pic12Bus::ResetBus() {
  ApplySpeedSetting();
  addressCounter = core14 ? 0 : -1;
  atReset = true;
  if (interface == nullptr) return 0;
  interface->SetResetLine(1);
  HoldUs(kResetHighMs * 1000L);
  interface->SetPicDataLine(0);
  interface->SetResetLine(0);
  interface->SetClockLine(1);
  HoldUs(kResetClockMs * 1000L);
  interface->SetClockLine(0);
  HoldUs(kResetLowMs * 1000L);
  interface->SetResetLine(1);
  HoldUs(kResetSettleMs * 1000L);
  return 0;
}

int Pic12Bus::ProgramCycle(int word, bool verify, int pulseUs) {
  SendCommand(kLoadData);
  SendProgramWord(word);
  SendCommand(kBeginProgramming);
  HoldUs(pulseUs);
  SendCommand(kEndProgramming);
  HoldUs(kAfterPulseUs);
  if (!verify) return 0;
  SendCommand(kReadData);
  const int got = ReceiveProgramWord();
  return got < 0 ? got : got != (word & ProgMask());
}

int Pic12Bus::ProgramLocation(int word, int lastIndex) {
  const int mask = ProgMask();
  word &= mask;
  SendCommand(kReadData);
  const int present = ReceiveProgramWord();
  if (present < 0) return present;
  bool program;
  if (addressCounter == lastIndex) {
    // The factory calibration (MOVLW k, or RETLW k on the 14-bit core) is
    // kept; only such an instruction goes into a blank last word.
    const bool calibration = core14 ? (word & kRetlwMask) == kRetlw : (word & kMovlwMask) == kMovlw;
    program = present == mask && calibration;
  } else {
    if (present != mask) return E2ERR_BLANKCHECK;
    program = word != mask;
  }
  int result = 0;
  if (program) {
    const int maxPulses = core14 ? kMaxPulses14 : kMaxPulses;
    int pulses = 0;
    bool verified = false;
    while (pulses < maxPulses && !verified) {
      ++pulses;
      const int r = ProgramCycle(word, true, kPulseUs);
      if (r < 0) return r;
      verified = r == 0;
    }
    if (verified) {
      const int extra = core14 ? kOverprogramFactor14 * pulses : kOverprogramFactor * pulses + kOverprogramConstant;
      for (int i = 0; i < extra; ++i)
        ProgramCycle(word, false, kPulseUs);
      Context().RaiseProgrammedAddress(2 * addressCounter);
    } else {
      result = E2ERR_WRITEERROR;
    }
  }
  IncrementAddress(1);
  return result;
}

int Pic12Bus::ReadBlock(int, uint8_t* buffer, int length) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  const int words = length / 2;
  if (interface->Batches()) return ReadRuns(buffer, words);
  for (int i = 0; i < words; ++i) {
    SendCommand(kReadData);
    const int word = ReceiveProgramWord();
    if (word < 0) return word;
    StorePicWord(buffer + 2 * i, word, ProgMask());
    IncrementAddress(1);
    if (ReportProgress((i + 1) * 100 / words)) return 2 * (i + 1);
  }
  ReportProgress(100);
  return 2 * words;
}

// Runs of word reads go out before any is read back: a round trip a run.
int Pic12Bus::ReadRuns(uint8_t* buffer, int words) {
  std::vector<LineSample> samples(static_cast<size_t>(std::min(words, kPicReadRunWords) * kPicFrameBits));
  for (int start = 0; start < words; start += kPicReadRunWords) {
    const int n = std::min(words - start, kPicReadRunWords);
    for (int i = 0; i < n; ++i) {
      SendCommand(kReadData);
      QueueInBits(&samples[static_cast<size_t>(i * kPicFrameBits)], kPicFrameBits);
      IncrementAddress(1);
    }
    for (int i = 0; i < n; ++i) {
      const int frame = SampledBits(&samples[static_cast<size_t>(i * kPicFrameBits)], kPicFrameBits);
      const int word = FrameValue(frame, ProgMask());
      if (word < 0) return word;
      StorePicWord(buffer + 2 * (start + i), word, ProgMask());
    }
    if (ReportProgress((start + n) * 100 / words)) return 2 * (start + n);
  }
  ReportProgress(100);
  return 2 * words;
}

int Pic12Bus::WriteBlock(int, const uint8_t* buffer, int length) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  const int words = length / 2;
  for (int i = 0; i < words; ++i) {
    if (int r = ProgramLocation(LoadPicWord(buffer + 2 * i), words - 1)) return r;
    if (ReportProgress((i + 1) * 100 / words)) return 2 * (i + 1);
  }
  ReportProgress(100);
  return 2 * words;
}

int Pic12Bus::ReadConfigWord(uint8_t* buffer) {
  if (buffer == nullptr) return E2ERR_BADPARAM;
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (core14) {
    ToConfigWord14();
    SendCommand(kReadData);
    const int word = ReceiveProgramWord();
    if (word < 0) return word;
    StorePicWord(buffer, word, kProgMask14);
    return 0;
  }
  SendCommand(kReadData);
  const int word = ReceiveProgramWord();
  if (word < 0) return word;
  StorePicWord(buffer, word, kProgMask);
  IncrementAddress(1);
  return 0;
}

void Pic12Bus::ToConfigWord14() {
  SendCommand(kLoadConfiguration);
  SendProgramWord(kProgMask14);
  addressCounter = 0x2000;
  IncrementAddress(kConfigWordOffset14);
}

int Pic12Bus::WriteConfigWord(int word) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (core14) ToConfigWord14();
  for (int i = 0; i < kConfigPulses; ++i) ProgramCycle(word, false, kPulseUs);
  if (core14) {
    SendCommand(kReadData);
    const int got = ReceiveProgramWord();
    if (got < 0) return got;
    return got != (word & kProgMask14) ? E2ERR_WRITEERROR : 0;
  }
  IncrementAddress(1);
  return 0;
}

int Pic12Bus::CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int bytewise) {
  if (first == nullptr || second == nullptr || length < 0) return E2ERR_BADPARAM;
  if (bytewise) {
    for (int i = 0; i < length; ++i)
      if (first[i] != second[i]) return 1;
    return 0;
  }
  if (length % 2) return E2ERR_BADPARAM;
  for (int i = 0; i < length; i += 2)
    if ((LoadPicWord(first + i) & ProgMask()) != (LoadPicWord(second + i) & ProgMask())) return 1;
  return 0;
}
