// Serial programming of the 12-bit-core PIC12C5xx, PIC12CE5xx and PIC12C67x:
// one-time-programmable words, programmed by verified pulses followed by
// overprogramming. After reset the chip's counter points at the
// configuration word, which precedes program word 0; the last program word
// holds the factory oscillator calibration.
#pragma once

#include <cstdint>

#include "bus/busio.h"

class Pic12Bus : public BusIO {
 public:
  static constexpr int kProgMask = 0x0FFF;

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

  Pic12Bus();

  int ResetBus() override;
  // Both start at the engine's current address; the selector is not used.
  int ReadBlock(int memory, uint8_t* buffer, int length) override;
  // Bytes written, or -21 (a word did not verify) / -22 (not blank).
  int WriteBlock(int memory, const uint8_t* buffer, int length) override;
  int CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int bytewise) override;
  void ApplySpeedSetting() override;

  // Right after reset: reads the configuration word (2 bytes, low first) and
  // moves on to program word 0. Answers 0.
  int ReadConfigWord(uint8_t* buffer);
  // Programs the configuration word (the counter must be on it). Answers 0.
  int WriteConfigWord(int word);
  void IncrementAddress(int n);

  int GetAddressCounter() const { return addressCounter; }

  void SendCommand(int command);
  void SendProgramWord(int word);
  int ReceiveProgramWord();

 private:
  void ShiftOutBit(int bit);
  int ShiftInBit();
  void ShiftOutBits(int value, int count);
  int ShiftInBits(int count);
  int ProgramCycle(int word, bool verify, int pulseUs);
  int ProgramLocation(int word, int lastIndex);
  void FrameGap() { DelayMicroseconds(bitDelay / 4 + 1); }

  int addressCounter = -1;
};
