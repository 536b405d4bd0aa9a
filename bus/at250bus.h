// The small SPI EEPROMs of the 25xxx family (128 to 512 bytes): one address
// byte, the ninth address bit in bit 3 of the instruction, byte-wise writes
// with busy polling. The chip select is the control line: 1 selects the chip.
#pragma once

#include <cstdint>

#include "bus/spibus.h"

class At250Bus : public SPIBus {
 public:
  // Instruction set of the 25xxx family.
  static constexpr int kWriteEnable = 0x06;   // WREN
  static constexpr int kWriteDisable = 0x04;  // WRDI
  static constexpr int kReadStatus = 0x05;    // RDSR
  static constexpr int kWriteStatus = 0x01;   // WRSR
  static constexpr int kRead = 0x03;          // READ
  static constexpr int kWrite = 0x02;         // WRITE
  // Status register bits.
  static constexpr int kBusyMask = 0x01;          // write in progress
  static constexpr int kWriteEnableMask = 0x02;   // write enable latch
  static constexpr int kBlockProtectMask = 0x0C;  // BP1, BP0
  // How long the busy bit is polled: past the slowest part's write cycle
  // (10 ms).
  static constexpr int kBusyLimitMs = 50;

  At250Bus() { resetIsChipSelect = true; }
  ~At250Bus() override = default;

  // SpiReset, then one bit time; leaves the chip selected. Answers 0.
  int ResetBus() override;
  // From a start address: the count read, a short count on abort, or the
  // board's negative code when it stops answering.
  int ReadBlock(int address, uint8_t* buffer, int length) override;
  // Clears the block protection first. The count written, a short count on
  // abort, -10 when the chip stays busy, or the board's negative code.
  int WriteBlock(int address, const uint8_t* buffer, int length) override;

  // One READ of one byte: the byte, or the board's negative code.
  virtual int ReadByteAt(int address);
  // ReadByteAt's command with the answer left in bits (still on a batching board).
  void QueueReadAt(int address, LineSample bits[8]);
  // One WRITE of one byte; the write enable latch must be set before. Answers 0.
  virtual int WriteByteAt(int address, int value);

  // Deselects and selects again: the rising chip select executes a write or
  // status instruction.
  void EndCommand();
  // The status byte, or the board's negative code.
  int ReadStatusRegister();
  // WREN, then WRSR with the value. Answers 0.
  int WriteStatusRegister(int value);
  // Polls the status until the busy bit clears: 1 ready, 0 time-out, or the
  // board's negative code. limitMs <= 0 means kBusyLimitMs.
  int WaitNotBusy(int limitMs = 0);

 protected:
  void SendCommand(int instruction) {
    ShiftOutByte(instruction);
    EndCommand();
  }
  // WaitNotBusy as a result code: 0 ready, -10 time-out, or the board's code.
  int WaitReady();
  // ReadBlock on a batching board: runs of kReadRun bytes (or what one
  // round trip of a board that speaks SPI carries, when more) are clocked
  // in before any is read back.
  int ReadRuns(int address, uint8_t* buffer, int length);
  // The bytes of a sequential READ whose command and address are sent:
  // clocked in by runs on a batching board, a byte at a time otherwise, with
  // progress every progressBytes there. Ends the command; answers the count
  // read (short on abort) or the board's negative code.
  int ReadOnward(uint8_t* buffer, int length, int progressBytes);
  static constexpr int kReadRun = 512;
  int ReadRun() const;
};
