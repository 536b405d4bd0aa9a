#include "bus/i2cbus.h"

#include "bus/busspeed.h"
#include "document/errors.h"
#include "interfaces/businterface.h"

I2CBus::I2CBus() { bitDelay = 0; }

I2CBus::~I2CBus() {
  if (interface) {
    interface->ReleaseClockData();
    interface->ClosePort();
  }
}

int I2CBus::CloseBus() {
  if (interface) {
    interface->ReleaseClockData();
    interface->ClosePort();
  }
  return 0;
}

void I2CBus::ApplySpeedSetting() {
  const BusSpeed speed = BusSpeedFromNumber(Settings().i2cSpeed);
  bitDelay = BitDelayUs(kI2CBitDelayUs, speed);
}

// ---------------------------------------------------------------------------
// Bit level. Levels are logical: 1 released (high), 0 driven low. A negative
// reading means the board is gone and is passed on as it is.

int I2CBus::WaitForClock() {
  int scl = interface->ReadClockLine();
  if (scl < 0) return scl;
  if (scl) return 0;
  for (int i = 0; i < kClockWaitPolls; ++i) {
    Pause(1);
    scl = interface->ReadClockLine();
    if (scl < 0) return scl;
    if (scl) return 0;
  }
  return E2ERR_CLOCKHELD;
}

int I2CBus::ShiftOutBit(int bit) {
  const int h = bitDelay / 2;
  interface->SetDataLine(bit);
  Pause(h + 1);
  interface->SetClockLine(1);
  if (int r = WaitForClock()) return r;
  Pause(h);
  const int sda = interface->ReadDataLine();
  if (sda < 0) return sda;
  if ((sda != 0) != (bit != 0)) return E2ERR_LINEMISMATCH;
  Pause(h);
  interface->SetClockLine(0);
  Pause(h);
  return 0;
}

int I2CBus::ShiftInBit() {
  const int h = bitDelay / 2;
  interface->SetDataLine(1);
  Pause(h + 1);
  interface->SetClockLine(1);
  if (int r = WaitForClock()) return r;
  Pause(h);
  const int sda = interface->ReadDataLine();
  if (sda < 0) return sda;
  Pause(h);
  interface->SetClockLine(0);
  Pause(h);
  return sda ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Conditions.

int I2CBus::WaitBusIdle() {
  for (int i = 0; i < kIdlePolls; ++i) {
    const int high = interface->ClockDataHigh();
    if (high < 0) return high;
    if (!high) return E2ERR_BUSBUSY;
    Pause(1);
  }
  return 0;
}

int I2CBus::StartCondition() {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  transferStartUs = account.requestedUs;
  interface->ReleaseClockData();
  if (int r = WaitForClock()) return r;
  if (int r = WaitBusIdle()) return r;
  interface->SetDataLine(0);
  Pause(bitDelay);
  interface->SetClockLine(0);
  Pause(bitDelay / 2);
  return 0;
}

int I2CBus::StopCondition() {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  const int d = bitDelay;
  interface->SetClockLine(0);
  Pause(d + 1);
  interface->SetDataLine(0);
  Pause(d + 1);
  interface->SetClockLine(1);
  if (int r = WaitForClock()) return r;
  Pause(d + 1);
  interface->SetDataLine(1);
  Pause(d / 2 + 1);
  const int sda = interface->ReadDataLine();
  if (sda < 0) return sda;
  if (sda == 0) return E2ERR_LINEMISMATCH;
  Pause(d);
  return 0;
}

int I2CBus::FinishTransfer() {
  lastError = StopCondition() ? E2ERR_I2CSTOP : 0;
  return lastError;
}

// ---------------------------------------------------------------------------
// Bytes.

int I2CBus::ShiftOutByte(int byte, int lsbFirst) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  for (int i = 0; i < 8; ++i) {
    const int bit = lsbFirst ? (byte >> i) & 1 : (byte >> (7 - i)) & 1;
    if (int r = ShiftOutBit(bit)) return r;
  }
  const int ack = ShiftInBit();
  if (ack < 0) return ack;
  return ack ? E2ERR_NOACK : 0;
}

int I2CBus::ShiftInByte(int ack, int lsbFirst) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  int value = 0;
  for (int i = 0; i < 8; ++i) {
    const int bit = ShiftInBit();
    if (bit < 0) return bit;
    if (lsbFirst)
      value |= bit << i;
    else
      value = (value << 1) | bit;
  }
  if (int r = ShiftOutBit(ack)) return r;
  interface->SetDataLine(1);
  return value;
}

// ---------------------------------------------------------------------------
// Addressing and transfers.

int I2CBus::AddressFailure(int code) {
  if (code != E2ERR_NOACK) return code;
  account.unansweredUs += account.requestedUs - transferStartUs;
  return E2ERR_DEVICEMISSING;
}

int I2CBus::AddressDevice(int address) {
  if (int r = StartCondition()) {
    lastError = r;
    return r;
  }
  if (int r = ShiftOutByte(address & 0xFF, 0)) {
    lastError = AddressFailure(r);
    return lastError;
  }
  return 0;
}

int I2CBus::ReadBytes(int address, uint8_t* buffer, int length) {
  if (length < 0 || buffer == nullptr) {
    lastError = E2ERR_BADPARAM;
    return 0;
  }
  if (length == 0) {
    // No START, no address: one byte clocked in and refused, which lets a
    // slave stuck in a read run out its byte and let go of SDA.
    const int value = ShiftInByte(kNack, 0);
    if (value < 0) {
      lastError = value;
      return 0;
    }
    buffer[0] = static_cast<uint8_t>(value);
    lastError = 0;
    return 1;
  }
  if (int r = StartCondition()) {
    lastError = r;
    return 0;
  }
  if (int r = ShiftOutByte((address | 1) & 0xFF, 0)) {
    lastError = AddressFailure(r);
    return 0;
  }
  for (int i = 0; i < length; ++i) {
    const bool last = i == length - 1;
    const int value = ShiftInByte(last ? kNack : kAck, 0);
    if (value < 0) {
      lastError = value;
      return i;
    }
    buffer[i] = static_cast<uint8_t>(value);
  }
  lastError = 0;
  return length;
}

int I2CBus::WriteBytes(int address, const uint8_t* buffer, int length) {
  if (length == 0) return 0;
  if (length < 0 || buffer == nullptr) {
    lastError = E2ERR_BADPARAM;
    return 0;
  }
  if (int r = StartCondition()) {
    lastError = r;
    return 0;
  }
  if (int r = ShiftOutByte(address & 0xFE, 0)) {
    lastError = AddressFailure(r);
    return 0;
  }
  for (int i = 0; i < length; ++i) {
    if (int r = ShiftOutByte(buffer[i], 0)) {
      lastError = r;
      return i;
    }
  }
  return length;
}

int I2CBus::ReadBlock(int address, uint8_t* buffer, int length) {
  const int count = ReadBytes(address, buffer, length);
  if (count == length) {
    if (lastError != 0) return 0;
    if (FinishTransfer() != 0) return 0;
  }
  return count;
}

int I2CBus::WriteBlock(int address, const uint8_t* buffer, int length) {
  const int count = WriteBytes(address, buffer, length);
  if (count == length) {
    if (lastError != 0) return 0;
    if (FinishTransfer() != 0) return 0;
  }
  return count;
}

// ---------------------------------------------------------------------------
// Test and reset.

int I2CBus::TestBus(int port) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  int result = interface->BeginPortTest(port);
  if (result == 0) {
    result = AddressDevice(0x01);
    // Nobody answering the address still proves that the lines can be driven.
    if (result == E2ERR_DEVICEMISSING) result = 0;
  }
  interface->EndPortTest();
  return result;
}

int I2CBus::ResetBus() {
  ApplySpeedSetting();
  uint8_t scratch = 0;
  ReadBlock(0, &scratch, 0);
  if (interface) interface->ReleaseClockData();
  account.requestedUs += int64_t{kResetSettleMs} * 1000;
  DelayMilliseconds(kResetSettleMs);
  return 0;
}
