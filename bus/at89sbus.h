// The AT89S8252 and AT89S53 (8051 family) serial programming interface over
// the AVR wiring and reset sequence: three-byte instructions whose first byte
// carries the high address bits, programming mode entered blindly, every
// written byte confirmed by reading it back.
#pragma once

#include <cstdint>

#include "bus/at90sbus.h"

class At89sBus : public At90sBus {
 public:
  // How long a byte write is polled: the datasheet gives "typically less
  // than 2.5 ms at 5 V" and no maximum; this is well past it at any supply.
  static constexpr int kWritePollLimitMs = 50;
  static constexpr int kByteWriteDelayMs = 20;
  static constexpr int kEraseDelayMs = 50;
  static constexpr int kLockWaitWrites = 5;  // lock write waits this many byte write delays

  At89sBus();
  ~At89sBus() override = default;

  // Reset sequence, then Programming Enable; no answer is examined. Answers 0.
  int ResetBus() override;
  // memory: 0 code, 1 data EEPROM. Bytes read, a short count on abort, or the board's code.
  int ReadBlock(int memory, uint8_t* buffer, int count) override;
  // Bytes handled, a short count on abort, 0 when a byte did not read back.
  int WriteBlock(int memory, const uint8_t* buffer, int count) override;
  // Chip erase, then a new reset. Answers 0.
  int EraseChip(int type) override;
  // bits: LB1 bit 7, LB2 bit 6, LB3 bit 5, 1 = programmed. Answers 0.
  int WriteLock(int bits, int type) override;
  // The chip has no fuses and its lock bits cannot be read: nothing is sent.
  int WriteFuses(int bits, int type) override;
  int ReadLock(int type) override;
  int ReadFuses(int type) override;
  // SPIBusSpeed with this engine's own, slower table.
  void ApplySpeedSetting() override;
  // 0 when the location reads the value within limitMs, -1 when it does not.
  int PollWriteDone(int memory, int address, int value, int limitMs) override;

  int ReadCodeByte(int address);
  void WriteCodeByte(int address, int data);
  int ReadDataByte(int address);
  void WriteDataByte(int address, int data);

  // First instruction byte bits for a code address (A8-A12 in bits 3-7, A13 in bit 2).
  static int CodeHighBits(int address) { return ((address >> 5) & 0xF8) | ((address >> 11) & 0x04); }
  // The same for a data address (A8-A12 in bits 3-7).
  static int DataHighBits(int address) { return (address >> 5) & 0xF8; }

 private:
  void Send3(int b1, int b2, int b3);
  // Two bytes out, the third clocked in.
  int Read3(int b1, int b2);
  // Read3's frame with the answer left in bits (still on a batching board).
  void QueueRead3(int b1, int b2, LineSample bits[8]);
  // Bytes start..start+n-1 into buffer, each read back once all are clocked
  // (on an immediate board: as they come). 0, or the board's code.
  int ReadRun(int memory, int start, int n, uint8_t* buffer);
  // Bytes read in one exchange: many on a batching board, else one, so
  // that progress and abort stay per byte.
  int RunBytes() const;
};
