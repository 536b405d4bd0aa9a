#include "bus/i2cbus.h"

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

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
  const LineSample s = interface->SampleDataLine();
  if (s.slot >= 0) {
    pending.push_back({s, static_cast<int8_t>(bit ? 1 : 0), pendingByte});
  } else {
    const int sda = s.value;
    if (sda < 0) return sda;
    if ((sda != 0) != (bit != 0)) return E2ERR_LINEMISMATCH;
  }
  Pause(h);
  interface->SetClockLine(0);
  Pause(h);
  return 0;
}

int I2CBus::ClockBitIn(LineSample* s) {
  const int h = bitDelay / 2;
  interface->SetDataLine(1);
  Pause(h + 1);
  interface->SetClockLine(1);
  if (int r = WaitForClock()) return r;
  Pause(h);
  *s = interface->SampleDataLine();
  if (s->slot < 0 && s->value < 0) return s->value;
  Pause(h);
  interface->SetClockLine(0);
  Pause(h);
  return 0;
}

int I2CBus::ShiftInBit() {
  LineSample s;
  if (int r = ClockBitIn(&s)) return r;
  const int sda = interface->SampleValue(s);
  if (sda < 0) return sda;
  return sda ? 1 : 0;
}

int I2CBus::SettleChecks(int* failedByte) {
  int result = 0;
  for (const PendingCheck& c : pending) {
    const int v = interface->SampleValue(c.sample);
    if (v < 0)
      result = v;
    else if (c.expect == kExpectAck)
      result = v ? E2ERR_NOACK : 0;
    else if (c.expect == kExpectIdle)
      result = v ? 0 : E2ERR_BUSBUSY;
    else
      result = (v != 0) != (c.expect != 0) ? E2ERR_LINEMISMATCH : 0;
    if (result) {
      if (failedByte) *failedByte = c.byteIndex;
      break;
    }
  }
  pending.clear();
  return result;
}

// ---------------------------------------------------------------------------
// Conditions.

int I2CBus::WaitBusIdle() {
  if (interface->Batches()) {
    // The polls go out with the START and the address byte and are judged
    // with its acknowledge: a busy bus is still reported, before the ack.
    for (int i = 0; i < kIdlePolls; ++i) {
      pending.push_back({interface->SampleClockDataHigh(), kExpectIdle, 0});
      Pause(1);
    }
    return 0;
  }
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
  pending.clear();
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
  if (!interface->Batches()) {
    const int ack = ShiftInBit();
    if (ack < 0) return ack;
    return ack ? E2ERR_NOACK : 0;
  }
  LineSample s;
  if (int r = ClockBitIn(&s)) return r;
  pending.push_back({s, kExpectAck, pendingByte});
  return deferAcks ? 0 : SettleChecks(nullptr);
}

int I2CBus::QueueInByte(int ack, LineSample bits[8]) {
  for (int i = 0; i < 8; ++i) {
    if (int r = ClockBitIn(&bits[i])) return r;
    // An immediate board's failed read ends the byte where it happened.
    if (bits[i].slot < 0 && bits[i].value < 0) return bits[i].value;
  }
  if (int r = ShiftOutBit(ack)) return r;
  interface->SetDataLine(1);
  return 0;
}


int I2CBus::ShiftInByte(int ack, int lsbFirst) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  LineSample bits[8];
  if (int r = QueueInByte(ack, bits)) return r;
  if (!pending.empty())
    if (int r = SettleChecks(nullptr)) return r;
  return SampledBits(bits, 8, lsbFirst);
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

int I2CBus::ReadBytes(int address, uint8_t* buffer, int length, int lsbFirst) {
  if (length < 0 || buffer == nullptr) {
    lastError = E2ERR_BADPARAM;
    return 0;
  }
  if (length == 0) {
    // No START, no address: one byte clocked in and refused, which lets a
    // slave stuck in a read run out its byte and let go of SDA.
    const int value = ShiftInByte(kNack, lsbFirst);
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
  if (interface->Batches()) {
    // The whole block goes out as one sequence; its bits are read at the end.
    std::vector<LineSample> bits(static_cast<size_t>(length) * 8);
    int queued = 0, failure = 0;
    for (; queued < length; ++queued) {
      pendingByte = queued;
      failure = QueueInByte(queued == length - 1 ? kNack : kAck, &bits[static_cast<size_t>(queued) * 8]);
      if (failure) break;
    }
    int failedByte = queued;
    if (int r = SettleChecks(&failedByte); r && !failure) {
      failure = r;
      queued = failedByte;
    }
    for (int i = 0; i < queued; ++i) {
      const int value = SampledBits(&bits[static_cast<size_t>(i) * 8], 8, lsbFirst);
      if (value < 0) {
        lastError = value;
        return i;
      }
      buffer[i] = static_cast<uint8_t>(value);
    }
    lastError = failure;
    return failure ? queued : length;
  }
  for (int i = 0; i < length; ++i) {
    const bool last = i == length - 1;
    const int value = ShiftInByte(last ? kNack : kAck, lsbFirst);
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
  if (interface->Batches()) {
    // The acknowledges of the data bytes are read once, at the end.
    deferAcks = true;
    int failure = 0, failedByte = length;
    for (int i = 0; i < length && !failure; ++i) {
      pendingByte = i;
      failure = ShiftOutByte(buffer[i], 0);
      if (failure) failedByte = i;
    }
    deferAcks = false;
    int settledAt = length;
    if (int r = SettleChecks(&settledAt); r && (!failure || settledAt < failedByte)) {
      failure = r;
      failedByte = settledAt;
    }
    if (failure) {
      lastError = failure;
      return failedByte;
    }
    return length;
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
