#include "bus/pic12bus.h"

#include "bus/busspeed.h"
#include "bus/picbus.h"
#include "document/errors.h"
#include "interfaces/businterface.h"

namespace {

constexpr int kResetHighMs = 200;
constexpr int kResetClockMs = 20;
constexpr int kResetLowMs = 10;
constexpr int kResetSettleMs = 10;
constexpr int kAfterPulseUs = 1000;
constexpr int kMovlwMask = 0x0F00;
constexpr int kMovlw = 0x0C00;

void HoldUs(long us) { PicFixedWait(us); }

void StoreWord(uint8_t* at, int word) {
  if (word == Pic12Bus::kProgMask) word = 0xFFFF;
  at[0] = static_cast<uint8_t>(word & 0xFF);
  at[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

int LoadWord(const uint8_t* at) { return at[0] | (at[1] << 8); }

}  // namespace

Pic12Bus::Pic12Bus() { bitDelay = 8; }

void Pic12Bus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().picSpeed);
  bitDelay = BitDelayUs(kPic12BitDelayUs, speed);
}

// ---------------------------------------------------------------------------
// Frames: the data line is driven complemented on every board.

void Pic12Bus::ShiftOutBit(int bit) {
  interface->SetClockLine(1);
  interface->SetDataLine(!bit);
  DelayMicroseconds(bitDelay);
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
}

int Pic12Bus::ShiftInBit() {
  interface->SetClockLine(1);
  DelayMicroseconds(bitDelay);
  const int bit = interface->ReadDataLine() > 0 ? 1 : 0;
  interface->SetClockLine(0);
  DelayMicroseconds(bitDelay);
  return bit;
}

void Pic12Bus::ShiftOutBits(int value, int count) {
  interface->SetClockLine(0);
  interface->SetDataLine(1);
  for (int i = 0; i < count; ++i) ShiftOutBit((value >> i) & 1);
  interface->SetDataLine(0);
  FrameGap();
}

int Pic12Bus::ShiftInBits(int count) {
  interface->SetClockLine(0);
  interface->SetDataLine(0);
  int value = 0;
  for (int i = 0; i < count; ++i) value |= ShiftInBit() << i;
  FrameGap();
  return value;
}

void Pic12Bus::SendCommand(int command) { ShiftOutBits(command, 6); }
void Pic12Bus::SendProgramWord(int word) { ShiftOutBits(((word & kProgMask) << 1) & 0xFFFF, 16); }
int Pic12Bus::ReceiveProgramWord() { return (ShiftInBits(16) >> 1) & kProgMask; }

void Pic12Bus::IncrementAddress(int n) {
  for (int i = 0; i < n; ++i) {
    SendCommand(kIncrementAddress);
    ++addressCounter;
  }
}

// ---------------------------------------------------------------------------

int Pic12Bus::ResetBus() {
  ApplySpeedSetting();
  addressCounter = -1;
  if (interface == nullptr) return 0;
  interface->SetResetLine(1);
  HoldUs(kResetHighMs * 1000L);
  interface->SetDataLine(1);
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
  return ReceiveProgramWord() != (word & kProgMask) ? 1 : 0;
}

int Pic12Bus::ProgramLocation(int word, int lastIndex) {
  word &= kProgMask;
  SendCommand(kReadData);
  const int present = ReceiveProgramWord();
  bool program;
  if (addressCounter == lastIndex) {
    // The factory calibration (MOVLW k) is kept; only a MOVLW goes into a blank last word.
    program = present == kProgMask && (word & kMovlwMask) == kMovlw;
  } else {
    if (present != kProgMask) return E2ERR_BLANKCHECK;
    program = word != kProgMask;
  }
  int result = 0;
  if (program) {
    int pulses = 0;
    bool verified = false;
    while (pulses < kMaxPulses && !verified) {
      ++pulses;
      verified = ProgramCycle(word, true, kPulseUs) == 0;
    }
    if (verified) {
      for (int i = 0; i < kOverprogramFactor * pulses + kOverprogramConstant; ++i)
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
  for (int i = 0; i < words; ++i) {
    SendCommand(kReadData);
    StoreWord(buffer + 2 * i, ReceiveProgramWord());
    IncrementAddress(1);
    if (ReportProgress((i + 1) * 100 / words)) return 2 * (i + 1);
  }
  ReportProgress(100);
  return 2 * words;
}

int Pic12Bus::WriteBlock(int, const uint8_t* buffer, int length) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  if (buffer == nullptr || length < 0) return E2ERR_BADPARAM;
  const int words = length / 2;
  for (int i = 0; i < words; ++i) {
    if (int r = ProgramLocation(LoadWord(buffer + 2 * i), words - 1)) return r;
    if (ReportProgress((i + 1) * 100 / words)) return 2 * (i + 1);
  }
  ReportProgress(100);
  return 2 * words;
}

int Pic12Bus::ReadConfigWord(uint8_t* buffer) {
  if (buffer == nullptr) return E2ERR_BADPARAM;
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  SendCommand(kReadData);
  StoreWord(buffer, ReceiveProgramWord());
  IncrementAddress(1);
  return 0;
}

int Pic12Bus::WriteConfigWord(int word) {
  if (interface == nullptr) return E2ERR_NOTSUPPORTED;
  for (int i = 0; i < kConfigPulses; ++i) ProgramCycle(word, false, kPulseUs);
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
    if ((LoadWord(first + i) & kProgMask) != (LoadWord(second + i) & kProgMask)) return 1;
  return 0;
}
