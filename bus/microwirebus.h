// The three-wire serial bit level shared by the 93Cx6 and X2444 engines:
// chip select on the reset line (1 selects), SK on the clock line, DI on the
// data line, DO read back as data in. Bits, words, the ready poll after a
// write and the width of an address field.
#pragma once

#include "bus/busio.h"
#include "ports/linetransport.h"

class MicroWireBus : public BusIO {
 public:
  static constexpr int kResetDeselectMs = 1;
  static constexpr int kResetSettleMs = 50;

  MicroWireBus() = default;

  int ResetBus() override;
  void ApplySpeedSetting() override;
  // Bits needed to count to count - 1 (1 at least, 16 at most); -1 for count <= 0.
  virtual int AddressBitsFor(int count);

  void ShiftOutBit(int bit);
  void ShiftOutWord(int value, int bits, int lsbFirst);
  // The word, or the board's negative code when a bit could not be read.
  int ShiftInWord(int bits, int lsbFirst);
  // The first bit is already on DO when the word starts (X2444 reads).
  int ShiftInWordEarly(int bits, int lsbFirst);
  // ShiftInWord's (early: ShiftInWordEarly's) line activity with the samples
  // left in samples[0..bits-1] (still on a batching board); WordOf reads
  // them: the word, or the board's negative code.
  void QueueInWord(LineSample* samples, int bits, bool early = false);
  int WordOf(const LineSample* samples, int bits, int lsbFirst);
  // A word read into buffer at count: a 16-bit word high byte first, and
  // an odd length takes only the high byte of the last word.
  static void PutWord(uint8_t* buffer, int count, int length, int word, int bits);
  // Reselects the chip and polls DO for ready: 0, -10 when it is still
  // busy after limitMs, or the board's negative code.
  int WaitWriteReady(int limitMs);

 protected:
  void SetCS(int level);
  void SetSK(int level);
  void SetDI(int level);
  // 1 for a line that reads high, 0 low, or the board's negative code.
  int ReadDO();
};
