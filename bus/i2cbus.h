// The two-wire I2C protocol as a single bus master over the programmer's
// clock (SCL) and data (SDA) lines. It checks the bus as it goes: it waits
// for a slave that stretches the clock, refuses to start on a busy bus, reads
// every sent bit back and checks that SDA really rises at the STOP. Word
// addresses, banks and pages belong to the drivers. On a board that speaks
// I2C itself the same calls collect messages and run them as one
// transaction at the STOP, or where a read needs its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "bus/busio.h"

class I2CBus : public BusIO {
 public:
  static constexpr int kClockWaitPolls = 900;  // 1 µs apart: longest clock stretch waited for
  static constexpr int kIdlePolls = 100;       // 1 µs apart: SCL and SDA high before a START
  static constexpr int kResetSettleMs = 100;

  // Master acknowledge bit of ShiftInByte.
  static constexpr int kAck = 0;
  static constexpr int kNack = 1;

  I2CBus();
  ~I2CBus() override;

  int CloseBus() override;
  int TestBus(int port) override;
  int ResetBus() override;
  // selector: the device address byte; the engine sets or clears its R/W bit.
  // Both answer the count transferred; errors go to lastError (TakeError).
  int ReadBlock(int address, uint8_t* buffer, int length) override;
  int WriteBlock(int address, const uint8_t* buffer, int length) override;
  void ApplySpeedSetting() override;

  // START, then the address byte unchanged. 0 or an error code.
  int AddressDevice(int address);
  // Eight bits out (most significant first unless lsbFirst) and the slave's
  // acknowledge: 0, -12 not acknowledged, or a line error.
  int ShiftOutByte(int byte, int lsbFirst);
  // Eight bits in, then the master's acknowledge (kAck or kNack): the byte or an error.
  int ShiftInByte(int ack, int lsbFirst);
  // START, address, data; no STOP. Answer the counts; errors in lastError.
  // Read bytes arrive most significant bit first unless lsbFirst.
  int WriteBytes(int address, const uint8_t* buffer, int length);
  int ReadBytes(int address, uint8_t* buffer, int length, int lsbFirst = 0);
  // STOP: 0, or -20 (also kept in lastError).
  int FinishTransfer();

  // What the protocol itself asked to wait, for the benchmark: every delay the
  // engine requested, and the part spent on transfers whose address byte went
  // unanswered (acknowledge polls that overlap a chip's write cycle).
  struct DelayAccount {
    int64_t requestedUs = 0;
    int64_t unansweredUs = 0;
  };
  const DelayAccount& GetDelayAccount() const { return account; }
  void ClearDelayAccount() { account = {}; }

 private:
  int ShiftOutBit(int bit);
  int ShiftInBit();
  // One bit clocked in, its sample in *s (still on a batching board).
  int ClockBitIn(LineSample* s);
  // Eight bits clocked in and the master's acknowledge sent; the samples in bits.
  int QueueInByte(int ack, LineSample bits[8]);
  // A batching board's checks that are still on the board: the bits sent
  // (read back) and the slave's acknowledges, with the byte each belongs to.
  struct PendingCheck {
    LineSample sample;
    int8_t expect;   // 0 / 1 a bit sent, kExpectAck an acknowledge
    int byteIndex;
  };
  static constexpr int8_t kExpectAck = 2;
  static constexpr int8_t kExpectIdle = 3;   // SCL and SDA high before a START
  // Resolves the pending checks in order: 0 or the first failure's code,
  // with its byte in *failedByte.
  int SettleChecks(int* failedByte);
  std::vector<PendingCheck> pending;
  int pendingByte = 0;
  bool deferAcks = false;
  // The transaction of a board that speaks I2C, while it is built.
  I2CAdapter* Native() const { return interface ? interface->NativeI2C() : nullptr; }
  int NativeAddress(I2CAdapter* a, int address);
  int NativeShiftOut(int byte, int lsbFirst);
  int NativeRead(I2CAdapter* a, int address, uint8_t* buffer, int length, int lsbFirst);
  int NativeFinish(I2CAdapter* a);
  // Runs the messages, which are cleared: the adapter's result.
  int RunNative(I2CAdapter* a, std::vector<I2CMessage>& messages);
  std::vector<I2CMessage> native;
  // Reads longer than the adapter took are split; this is the length it took.
  int nativeMaxRead = 0;
  // A transfer left the bus taken (bytes read on one by one): the STOP is owed.
  bool nativeHeld = false;

  int WaitForClock();
  int WaitBusIdle();
  int StartCondition();
  int StopCondition();
  // A failed address byte: -13 for a missing acknowledge, else the code.
  int AddressFailure(int code);

  // A zero delay is no delay: at TURBO only the polls pace the bus.
  void Pause(int us) {
    if (us <= 0) return;
    account.requestedUs += us;
    DelayMicroseconds(us);
  }

  DelayAccount account;
  int64_t transferStartUs = 0;  // account.requestedUs at the last START
};
