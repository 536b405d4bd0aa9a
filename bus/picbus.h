// Serial programming of the 14-bit-core PIC16 microcontrollers: MCLR raised
// to the programming voltage with clock (RB6) and data (RB7) low, then
// six-bit commands and 16-bit data frames, least significant bit first.
// The engine is positional: every transfer advances the chip's address
// counter, which the reset puts back at 0.
#pragma once

#include <cstdint>

#include "bus/busio.h"

// The fixed programming, erase and reset waits of the PIC engines are
// divided by this (1 normally; tests shorten them together with the chip
// models' own cycle times).
void SetPicFixedWaitDivisor(int divisor);
int PicFixedWaitDivisor();
// Waits us microseconds divided by the divisor with the engine's own delay
// (whole milliseconds may sleep).
void PicFixedWait(BusIO& bus, long us);

// Program words in the image are stored low byte first; all ones under the
// mask becomes FF FF, so that blank memory shows as 0xFF bytes.
void StorePicWord(uint8_t* at, int word, int mask);
int LoadPicWord(const uint8_t* at);
// A received frame's value (start bit dropped, masked), or its failure.
inline int FrameValue(int frame, int mask) { return frame < 0 ? frame : (frame >> 1) & mask; }
inline constexpr int kPicFrameBits = 16;
// Frame bits in, as both PIC engines clock them: the chip drives each bit
// after the rising edge, and it is taken before the clock falls (still on
// the device of a batching board).
void QueuePicBits(BusIO& bus, LineSample* samples, int count);
// Word reads a batching board clocks before it reads any back.
inline constexpr int kPicReadRunWords = 256;

class PicBus : public BusIO {
 public:
  static constexpr int kDataMask = 0x00FF;
  static constexpr int kProgMask = 0x3FFF;

  // Commands.
  static constexpr int kLoadConfiguration = 0x00;
  static constexpr int kLoadProgramData = 0x02;
  static constexpr int kLoadDataData = 0x03;
  static constexpr int kReadProgramData = 0x04;
  static constexpr int kReadDataData = 0x05;
  static constexpr int kIncrementAddress = 0x06;
  static constexpr int kBeginProgramming = 0x08;
  static constexpr int kBulkEraseProgram = 0x09;
  static constexpr int kBulkEraseData = 0x0B;
  static constexpr int kBeginProgrammingOnly = 0x18;
  static constexpr int kEndProgramming = 0x17;      // ends an externally timed cycle
  static constexpr int kChipErase = 0x1F;
  static constexpr int kCodeProtect1 = 0x01;
  static constexpr int kCodeProtect7 = 0x07;

  static constexpr int kConfigLocations = 8;   // 0x2000-0x2007
  static constexpr int kRowWords = 8;          // write latches of the latched-row parts

  // Program-only cycle, externally timed: Begin Programming Only is held at
  // least tPROG (1 ms) and then ended; the next command waits tDIS (100 us).
  static constexpr int kExternalProgramUs = 2000;
  static constexpr int kDischargeUs = 200;

  PicBus();

  int ResetBus() override;
  // memory: 0 program (two bytes per word, low first), 1 data EEPROM.
  int ReadBlock(int memory, uint8_t* buffer, int length) override;
  int WriteBlock(int memory, const uint8_t* buffer, int length) override;
  // what: bit 0 program memory, bit 1 data memory; 7 disables code protection first.
  int EraseChip(int what) override;
  // -2 for a missing buffer or an odd count; 1 at the first difference, 0 equal.
  int CompareBlocks(const uint8_t* first, const uint8_t* second, int length, int bytewise) override;
  void ApplySpeedSetting() override;

  // 16 bytes: the words of 0x2000-0x2007, low byte first. 0 or -2.
  int ReadConfigBlock(uint8_t* buffer);
  // Eight words; 0xFFFF leaves a location alone. 0, -2 or -21.
  int WriteConfigBlock(const uint16_t* words);

  // The PIC16F87xA way: program memory through eight write latches with
  // externally timed cycles, data and configuration by internally timed
  // erase/program cycles, and erase by Chip Erase instead of the code
  // protection disable sequence. The driver sets it from the chip.
  void SetLatchedRows(bool on) { latchedRows = on; }
  bool LatchedRows() const { return latchedRows; }

  // The wait after Begin Programming (0x08): the chip's longest erase and
  // program cycle, which the driver takes from the catalogue; 0 or less
  // restores the default, enough for every part without a figure of its own.
  static constexpr int kDefaultProgramCycleMs = 10;
  void SetProgramCycleMs(int ms) { programCycleMs = ms > 0 ? ms : kDefaultProgramCycleMs; }
  int ProgramCycleMs() const { return programCycleMs; }

  void SendCommand(int command);
  void SendProgramWord(int word);
  int ReceiveProgramWord();
  void SendDataWord(int byte);
  int ReceiveDataWord();

 protected:
  // Programs one unit (loaded just before); PicBusNew skips blank units.
  virtual bool SkipsBlank() const { return false; }
  virtual void ProgramLoaded();
  void DisableCodeProtection();
  int WriteRows(const uint8_t* buffer, int count);
  int ReadRuns(bool program, uint8_t* buffer, int count);
  void HoldUs(long us) { PicFixedWait(*this, us); }
  void HoldMs(long ms) { PicFixedWait(*this, ms * 1000); }

 private:
  void ShiftOutBit(int bit);
  void ShiftOutBits(int value, int count);
  // A frame's line activity with its samples (still on a batching board).
  void QueueInBits(LineSample* samples, int count);
  int ShiftInBits(int count);

  bool latchedRows = false;
  int programCycleMs = kDefaultProgramCycleMs;
};
