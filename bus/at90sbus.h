// The AVR serial programming instruction set over SPI: entering programming
// mode with the Programming Enable echo, byte-wise program memory writes of
// the classic parts, and every read, erase, signature, fuse and lock
// operation of every AVR with its per-device bit encodings.
#pragma once

#include <cstdint>
#include <vector>

#include "bus/spibus.h"

// AVR type ids (family 0x03) the engines and the driver tell apart.
namespace avr {
inline constexpr int32_t kAuto = 0x030000;
inline constexpr int32_t kAt90s1200 = 0x030002;
inline constexpr int32_t kAt90s2313 = 0x030003;
inline constexpr int32_t kAt90s4414 = 0x030004;
inline constexpr int32_t kAt90s8515 = 0x030005;
inline constexpr int32_t kAtMega603 = 0x030008;
inline constexpr int32_t kAtMega103 = 0x030009;
inline constexpr int32_t kAt90s2323 = 0x03000A;
inline constexpr int32_t kAt90s2343 = 0x03000B;
inline constexpr int32_t kAt90s2333 = 0x03000C;
inline constexpr int32_t kAt90s4433 = 0x03000D;
inline constexpr int32_t kAt90s4434 = 0x03000E;
inline constexpr int32_t kAt90c8534 = 0x03000F;
inline constexpr int32_t kAt90s8535 = 0x030010;
inline constexpr int32_t kAtTiny22 = 0x030011;
inline constexpr int32_t kAtTiny12 = 0x030012;
inline constexpr int32_t kAtTiny15 = 0x030014;
inline constexpr int32_t kAtMega8515 = 0x030015;
inline constexpr int32_t kAtMega8535 = 0x030016;
inline constexpr int32_t kAtMega8 = 0x03001A;
inline constexpr int32_t kAtMega161 = 0x030020;
inline constexpr int32_t kAtMega163 = 0x030021;
inline constexpr int32_t kAtMega16 = 0x030022;
inline constexpr int32_t kAtMega323 = 0x030023;
inline constexpr int32_t kAtMega32 = 0x030024;
inline constexpr int32_t kAtMega162 = 0x030025;
inline constexpr int32_t kAtMega169 = 0x030026;
inline constexpr int32_t kAtMega64 = 0x03002A;
inline constexpr int32_t kAtMega644 = 0x03002B;
inline constexpr int32_t kAtMega128 = 0x030030;
inline constexpr int32_t kAtTiny28 = 0x030082;
inline constexpr int32_t kAtTiny26 = 0x030083;
inline constexpr int32_t kAtTiny2313 = 0x030084;
}  // namespace avr

class At90sBus : public SPIBus {
 public:
  static constexpr int kResetCycles = 4;
  static constexpr int kSyncAttempts = 32;
  static constexpr uint8_t kSyncEcho = 0x53;
  // How long a byte write is polled: well past the slowest part's write
  // (16 ms, an ATmega323's flash at 2.7 V).
  static constexpr int kWritePollLimitMs = 50;
  static constexpr int kByteSettleUs = 100;

  At90sBus();
  ~At90sBus() override = default;

  // 1 when the chip echoed the synchronisation byte, 0 when it never did.
  int ResetBus() override;
  // memory: 0 program memory, 1 data EEPROM. Bytes handled, a short count
  // on abort, or the board's code when it stops answering. A batching board
  // reads long sequences whose bytes are read back at the end of each run.
  int ReadBlock(int memory, uint8_t* buffer, int count) override;
  // Bytes handled, a short count on abort, or -21 for a byte that does not program.
  int WriteBlock(int memory, const uint8_t* buffer, int count) override;
  int EraseChip(int type) override;
  int ReadSignature(int index) override;
  // bits: 1 = programmed; type: the document's type id.
  int WriteLock(int bits, int type) override;
  int WriteFuses(int bits, int type) override;
  int ReadLock(int type) override;
  int ReadFuses(int type) override;
  int ReadCalibrationByte(int index) override;

  // memory 0 program, 1 EEPROM: 0 when the byte reads back, -10 when it does
  // not within limitMs.
  virtual int PollWriteDone(int memory, int address, int value, int limitMs);

  // A is the image byte address; program memory is addressed in words.
  int ReadProgramByte(int address);
  void WriteProgramByte(int address, int data);
  int ReadEepromByte(int address);
  void WriteEepromByte(int address, int data);
  // AVREraseDelay and AVRByteWriteDelay, re-read at every reset.
  void LoadDelaySettings();

  int GetEraseDelay() const { return eraseDelay; }
  int GetByteWriteDelay() const { return byteWriteDelay; }

 protected:
  // Four instruction bytes out.
  void SendInstruction(int b1, int b2, int b3, int b4);
  // Three bytes out, the fourth clocked in: 0..255, or the board's negative code.
  int ReadInstruction(int b1, int b2, int b3);
  // ReadInstruction's frame with the answer left in bits (still on a batching board).
  void QueueInstruction(int b1, int b2, int b3, LineSample bits[8]);
  // One instruction: four bytes, the fourth clocked in when `read`.
  struct Frame {
    uint8_t b[4];
    bool read;
  };
  // Instructions in order, the answer of each reading one left in the next
  // eight of bits. On a board that Streams they go back to back in one
  // stream; elsewhere each as SendInstruction or QueueInstruction sends it.
  void QueueFrames(const std::vector<Frame>& frames, LineSample* bits);
  // ReadProgramByte's and ReadEepromByte's frames.
  static Frame ProgramReadFrame(int address);
  static Frame EepromReadFrame(int address);
  // ReadBlock on a batching board: runs of reads, each read back at its end.
  int ReadRuns(int memory, uint8_t* buffer, int count);
  // One Programming Enable frame: the byte echoed in the third position.
  int ProgrammingEnable();
  // Records the highest program memory address written, for the verify.
  void RaiseProgrammed(int address);
  int WriteProgramBytes(const uint8_t* buffer, int count);
  int WriteEepromBytes(const uint8_t* buffer, int count);

  int eraseDelay = 30;      // ms
  int byteWriteDelay = 10;  // ms
};
