// Serial programming of the 12-bit-core PIC12C5xx, PIC12CE5xx and PIC12C67x:
// one-time-programmable words, programmed by verified pulses followed by
// overprogramming. After reset the chip's counter points at the
// configuration word, which precedes program word 0; the last program word
// holds the factory oscillator calibration.
//
// The 14-bit-core EPROM parts (PIC12C67x) use the same frames with 14-bit
// words: after reset the counter is at program word 0, the configuration
// word is at 0x2007 behind Load Configuration, a word takes up to 25
// verified pulses and then three times as many again, and the calibration
// is a RETLW.
#pragma once

#include <cstdint>

#include "bus/busio.h"

class Pic12Bus : public BusIO {
 public:
  static constexpr int kProgMask = 0x0FFF;
  static constexpr int kProgMask14 = 0x3FFF;

  static constexpr int kLoadConfiguration = 0;   // 14-bit core: to 0x2000
  static constexpr int kLoadData = 2;
  static constexpr int kReadData = 4;
  static constexpr int kIncrementAddress = 6;
  static constexpr int kBeginProgramming = 8;
  static constexpr int kEndProgramming = 14;

  static constexpr int kMaxPulses = 8;
  static constexpr int kPulseUs = 100;
  static constexpr int kOverprogramFactor = 11;
  static constexpr int kOverprogramConstant = 0;
  static constexpr int kConfigPulses = 100;
  static constexpr int kMaxPulses14 = 25;
  static constexpr int kOverprogramFactor14 = 3;
  static constexpr int kConfigWordOffset14 = 7;   // 0x2007 from 0x2000

  Pic12Bus();

  int ResetBus() override;
  // Both start at the engine's current address; the selector is not used.
  int ReadBlock(int memory, uint8_t* buffer, int length) override;
  // Bytes written, or -21 (a word did not verify) / -22 (not blank).
  int WriteBlock(int memory, const uint8_t* buffer, int length) override;
  int CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int bytewise) override;
  void ApplySpeedSetting() override;

  // The 14-bit EPROM algorithm on or off; the driver sets it from the chip.
  void SetCore14(bool on);
  bool Core14() const { return core14; }
  int ProgMask() const { return core14 ? kProgMask14 : kProgMask; }

  // 12-bit core, right after reset: reads the configuration word (2 bytes,
  // low first) and moves on to program word 0. 14-bit core: from anywhere,
  // through Load Configuration. Answers 0.
  int ReadConfigWord(uint8_t* buffer);
  // Programs the configuration word (12-bit core: the counter must be on
  // it). Answers 0; the 14-bit core reads it back and answers -21 when it
  // did not take.
  int WriteConfigWord(int word);
  void IncrementAddress(int n);

  int GetAddressCounter() const { return addressCounter; }

  void SendCommand(int command);
  void SendProgramWord(int word);
  int ReceiveProgramWord();

 private:
  void HoldUs(long us);
  void ShiftOutBit(int bit);
  void ShiftOutBits(int value, int count);
  void QueueInBits(LineSample* samples, int count);
  int ShiftInBits(int count);
  int ReadRuns(uint8_t* buffer, int words);
  int ProgramCycle(int word, bool verify, int pulseUs);
  int ProgramLocation(int word, int lastIndex);
  void ToConfigWord14();
  void FrameGap() { DelayMicroseconds(bitDelay / 4 + 1); }

  int addressCounter = -1;
  bool core14 = false;
  bool atReset = false;   // no command since the last reset
};
