#include "bus/i2cbus.h"

#include <algorithm>

#include "bus/busspeed.h"
#include "base/errors.h"
#include "boards/businterface.h"

namespace {
uint8_t Reversed(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}
}  // namespace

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
  // An adapter with a clock of its own: VERYSLOW and SLOW 20 kHz, NORMAL
  // 100 kHz, FAST 400 kHz, TURBO 750 kHz.
  static constexpr uint32_t kAdapterHz[kBusSpeedCount] = {20000, 20000, 100000, 400000, 750000};
  if (I2CAdapter* a = Native()) a->SetI2CClockHz(kAdapterHz[static_cast<int>(speed)]);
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
  if (I2CAdapter* a = Native()) return lastError = NativeFinish(a);
  lastError = StopCondition() ? E2ERR_I2CSTOP : 0;
  return lastError;
}

// ---------------------------------------------------------------------------
// Bytes.

int I2CBus::ShiftOutByte(int byte, int lsbFirst) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  if (Native()) return NativeShiftOut(byte, lsbFirst);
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
  if (I2CAdapter* a = Native()) {
    // A byte read on after the bytes before it, without a new START: the
    // bus stays taken until FinishTransfer.
    I2CMessage m;
    m.data.assign(1, 0xFF);
    m.continued = true;
    m.ackLast = ack == kAck;
    native.push_back(m);
    std::vector<I2CMessage> run;
    run.swap(native);
    const int r = a->TransferWithoutStop(run);
    if (r == E2ERR_NOTSUPPORTED) {
      const std::string why = a->LastError();
      return FailBecause(r, why.empty() ? "this I2C adapter cannot read on within a write: this command needs "
                                             "another board"
                                           : why);
    }
    nativeHeld = r == 0;
    if (r) return lastError = r;
    const uint8_t b = run.back().data[0];
    return lsbFirst ? Reversed(b) : b;
  }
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
  if (I2CAdapter* a = Native()) return lastError = NativeAddress(a, address);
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
  if (I2CAdapter* a = Native()) return NativeRead(a, address, buffer, length, lsbFirst);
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
  if (Native()) {
    native.push_back({static_cast<uint8_t>(address & 0xFE), std::vector<uint8_t>(buffer, buffer + length)});
    return length;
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
  // An adapter that opened drives its bus: nothing is sent to address 0.
  if (result == 0 && !Native()) {
    result = AddressDevice(0x01);
    // Nobody answering the address still proves that the lines can be driven.
    if (result == E2ERR_DEVICEMISSING) result = 0;
  }
  interface->EndPortTest();
  return result;
}

int I2CBus::ResetBus() {
  ApplySpeedSetting();
  native.clear();
  nativeHeld = false;
  nativeMaxRead = 0;   // this session's adapter says again what it takes
  // An adapter recovers its own bus: there are no lines to clock free and let settle.
  if (Native()) return 0;
  uint8_t scratch = 0;
  ReadBlock(0, &scratch, 0);
  if (interface) interface->ReleaseClockData();
  account.requestedUs += int64_t{kResetSettleMs} * 1000;
  DelayMilliseconds(kResetSettleMs);
  return 0;
}

// ---------------------------------------------------------------------------
// A board that speaks I2C: the calls above build messages.

namespace {
// Reads are halved down to this when the adapter refuses their length.
constexpr int kMinSplitRead = 16;
}  // namespace

int I2CBus::RunNative(I2CAdapter* a, std::vector<I2CMessage>& messages) {
  const int r = a->Transfer(messages);
  if (r != 0 && r != E2ERR_DEVICEMISSING && r != E2ERR_NOACK) return FailBecause(r, a->LastError());
  return r;
}

int I2CBus::NativeAddress(I2CAdapter* a, int address) {
  // An address alone before it (an answered poll) carries nothing.
  while (!native.empty() && !native.back().Read() && native.back().data.empty()) native.pop_back();
  const uint8_t byte = static_cast<uint8_t>(address & 0xFF);
  if (!native.empty()) {
    // A repeated START: its acknowledge is known when the transaction runs.
    native.push_back({byte, {}});
    return 0;
  }
  // The address alone, as its own transaction, answers whether the chip
  // listens (its acknowledge poll); the bytes that follow go with it again.
  std::vector<I2CMessage> probe{{static_cast<uint8_t>(byte & 0xFE), {}}};
  int r = RunNative(a, probe);
  if (r == E2ERR_NOTSUPPORTED) {
    // An adapter that sends no empty message asks with a one-byte read.
    probe = {{static_cast<uint8_t>(byte | 1), std::vector<uint8_t>(1)}};
    r = RunNative(a, probe);
  }
  if (r) return r;
  native.push_back({static_cast<uint8_t>(byte & 0xFE), {}});
  return 0;
}

int I2CBus::NativeShiftOut(int byte, int lsbFirst) {
  if (native.empty() || native.back().Read()) return E2ERR_BADPARAM;
  const uint8_t b = static_cast<uint8_t>(byte & 0xFF);
  native.back().data.push_back(lsbFirst ? Reversed(b) : b);
  return 0;
}

int I2CBus::NativeRead(I2CAdapter* a, int address, uint8_t* buffer, int length, int lsbFirst) {
  lastError = 0;
  if (length == 0) return 0;   // no stuck slave to clock free
  if (nativeMaxRead <= 0) nativeMaxRead = a->MaxMessage() > 0 ? a->MaxMessage() : 1 << 16;
  int done = 0;
  while (done < length) {
    const int n = std::min(length - done, nativeMaxRead);
    // A read goes on from where the last one stopped: the rest of a split
    // read is a current-address read.
    std::vector<I2CMessage> run = native;
    run.push_back({static_cast<uint8_t>(address | 1), std::vector<uint8_t>(static_cast<size_t>(n))});
    const int r = RunNative(a, run);
    if (r == E2ERR_NOTSUPPORTED && n > kMinSplitRead) {
      nativeMaxRead = n / 2;
      continue;
    }
    native.clear();
    if (r) {
      lastError = r;
      return done;
    }
    const std::vector<uint8_t>& got = run.back().data;
    for (int i = 0; i < n; ++i) buffer[done + i] = lsbFirst ? Reversed(got[static_cast<size_t>(i)]) : got[static_cast<size_t>(i)];
    done += n;
  }
  return length;
}

int I2CBus::NativeFinish(I2CAdapter* a) {
  while (!native.empty() && !native.back().Read() && native.back().data.empty()) native.pop_back();
  if (native.empty() && !nativeHeld) return 0;
  nativeHeld = false;
  const int r = RunNative(a, native);
  native.clear();
  return r;
}
