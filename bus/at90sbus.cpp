#include "bus/at90sbus.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/errors.h"
#include "boards/businterface.h"

namespace {

// Instruction bytes.
constexpr int kProgEnable1 = 0xAC, kProgEnable2 = 0x53;
constexpr int kChipErase2 = 0x80;
constexpr int kReadProgLow = 0x20, kReadProgHigh = 0x28;
constexpr int kWriteProgLow = 0x40, kWriteProgHigh = 0x48;
constexpr int kReadEeprom = 0xA0, kWriteEeprom = 0xC0;
constexpr int kReadSignature = 0x30, kReadCalibration = 0x38;
constexpr int kReadLock = 0x58, kReadFuseLow = 0x50;
constexpr int kWriteLock2 = 0xFF;
constexpr int kWriteFuseClassic2 = 0xBF;
constexpr int kWriteFuseLow2 = 0xA0, kWriteFuseHigh2 = 0xA8, kWriteFuseExt2 = 0xA4;

// A byte with one of these values cannot be told from the chip's busy answer.
constexpr uint8_t kEepromUnpollable[] = {0x80, 0x7F, 0x00, 0xFF};
constexpr uint8_t kProgramUnpollable[] = {0x7F, 0xFF};

// Bit 5 of the high fuse byte is the serial programming enable fuse: never programmed from here.
constexpr int kHighFuseMask = 0xDF;

bool In(int32_t type, std::initializer_list<int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

using namespace avr;

// Every ATmega except the ATmega603 and ATmega103.
bool IsNewMega(int32_t t) {
  return In(t, {kAtMega8515, kAtMega8535, kAtMega8, kAtMega161, kAtMega163, kAtMega16, kAtMega323, kAtMega32,
                kAtMega162, kAtMega169, kAtMega64, kAtMega644, kAtMega128});
}

bool Has3Fuses(int32_t t) { return In(t, {kAtMega162, kAtMega169, kAtMega64, kAtMega644, kAtMega128}); }
bool Has2FusesFull(int32_t t) { return In(t, {kAtMega8515, kAtMega8535, kAtMega8, kAtMega16, kAtMega32}); }

}  // namespace

At90sBus::At90sBus() = default;

void At90sBus::LoadDelaySettings() {
  eraseDelay = Settings().avrEraseDelayMs;
  byteWriteDelay = Settings().avrByteWriteDelayMs;
}

void At90sBus::RaiseProgrammed(int address) {
  Context().RaiseProgrammedAddress(address);
}

// ---------------------------------------------------------------------------
// Instruction frames

void At90sBus::SendInstruction(int b1, int b2, int b3, int b4) {
  if (interface == nullptr) return;
  ShiftOutBytes({b1 & 0xFF, b2 & 0xFF, b3 & 0xFF, b4 & 0xFF});
}

void At90sBus::QueueInstruction(int b1, int b2, int b3, LineSample bits[8]) {
  ShiftOutBytes({b1 & 0xFF, b2 & 0xFF, b3 & 0xFF});
  QueueInByte(bits);
}

int At90sBus::ReadInstruction(int b1, int b2, int b3) {
  if (interface == nullptr) return E2ERR_BOARDNOTFOUND;
  LineSample bits[8];
  QueueInstruction(b1, b2, b3, bits);
  return ByteOf(bits);
}

void At90sBus::QueueFrames(const std::vector<Frame>& frames, LineSample* bits) {
  if (interface == nullptr) {
    for (const Frame& f : frames)
      if (f.read)
        for (int i = 0; i < 8; ++i) *bits++ = {E2ERR_BOARDNOTFOUND, -1};
    return;
  }
  if (!Streams()) {
    for (const Frame& f : frames) {
      if (!f.read) {
        SendInstruction(f.b[0], f.b[1], f.b[2], f.b[3]);
        continue;
      }
      QueueInstruction(f.b[0], f.b[1], f.b[2], bits);
      bits += 8;
    }
    return;
  }
  std::vector<uint8_t> out, clockIn;
  out.reserve(frames.size() * 4);
  clockIn.reserve(frames.size() * 4);
  for (const Frame& f : frames)
    for (int i = 0; i < 4; ++i) {
      out.push_back(f.b[i]);
      clockIn.push_back(f.read && i == 3);
    }
  ShiftStream(out.data(), clockIn.data(), static_cast<int>(out.size()), bits);
}

At90sBus::Frame At90sBus::ProgramReadFrame(int a) {
  return {{static_cast<uint8_t>((a & 1) ? kReadProgHigh : kReadProgLow), static_cast<uint8_t>(a >> 9),
           static_cast<uint8_t>(a >> 1), 0xFF},
          true};
}

At90sBus::Frame At90sBus::EepromReadFrame(int a) {
  return {{kReadEeprom, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a), 0xFF}, true};
}

int At90sBus::ProgrammingEnable() {
  ShiftOutByte(kProgEnable1);
  ShiftOutByte(kProgEnable2);
  const int echo = ShiftInByte();
  ShiftOutByte(0x00);
  return echo;
}

int At90sBus::ResetBus() {
  LoadDelaySettings();
  if (interface == nullptr) return 0;
  const int afterResetMs = Settings().avrDelayAfterResetMs;
  for (int cycle = 0; cycle < kResetCycles; ++cycle) {
    SpiReset();
    DelayMilliseconds(afterResetMs);
    for (int attempt = 0; attempt < kSyncAttempts; ++attempt) {
      if (ProgrammingEnable() == kSyncEcho) return 1;
      // Out of step: shift the frame by one bit and try again.
      ShiftInBit();
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Memory bytes

int At90sBus::ReadProgramByte(int a) {
  return ReadInstruction((a & 1) ? kReadProgHigh : kReadProgLow, a >> 9, a >> 1);
}

void At90sBus::WriteProgramByte(int a, int data) {
  SendInstruction((a & 1) ? kWriteProgHigh : kWriteProgLow, a >> 9, a >> 1, data);
}

int At90sBus::ReadEepromByte(int a) { return ReadInstruction(kReadEeprom, a >> 8, a); }

void At90sBus::WriteEepromByte(int a, int data) { SendInstruction(kWriteEeprom, a >> 8, a, data); }

int At90sBus::ReadBlock(int memory, uint8_t* buffer, int count) {
  if (buffer == nullptr || count < 0) return E2ERR_BADPARAM;
  if (interface && interface->Batches()) return ReadRuns(memory, buffer, count);
  for (int i = 0; i < count; ++i) {
    const int v = memory == 0 ? ReadProgramByte(i) : ReadEepromByte(i);
    if (v < 0) return v;
    buffer[i] = static_cast<uint8_t>(v);
    if (ReportProgress(count ? i * 100 / count : 0)) return i;
  }
  ReportProgress(100);
  return count;
}

// Runs of byte reads go out before any is read back, and the next run is
// on its way while one is read back: a board that overlaps its transfers
// keeps the chip reading.
int At90sBus::ReadRuns(int memory, uint8_t* buffer, int count) {
  constexpr int kRun = 512;
  std::vector<LineSample> bits[2];
  std::vector<Frame> frames;
  auto queueRun = [&](int start, std::vector<LineSample>& into) {
    const int n = count - start < kRun ? count - start : kRun;
    frames.clear();
    for (int i = 0; i < n; ++i)
      frames.push_back(memory == 0 ? ProgramReadFrame(start + i) : EepromReadFrame(start + i));
    into.resize(static_cast<size_t>(n) * 8);
    QueueFrames(frames, into.data());
    interface->PostLines();
  };
  if (count > 0) queueRun(0, bits[0]);
  for (int start = 0, run = 0; start < count; start += kRun, run ^= 1) {
    const int n = count - start < kRun ? count - start : kRun;
    if (start + kRun < count) queueRun(start + kRun, bits[run ^ 1]);
    for (int i = 0; i < n; ++i) {
      const int v = ByteOf(&bits[run][static_cast<size_t>(i) * 8]);
      if (v < 0) return v;
      buffer[start + i] = static_cast<uint8_t>(v);
    }
    if (ReportProgress((start + n) * 100 / count)) return start + n;
  }
  ReportProgress(100);
  return count;
}

int At90sBus::PollWriteDone(int memory, int address, int value, int limitMs) {
  const uint8_t v = static_cast<uint8_t>(value);
  const bool unpollable = memory == 0
                              ? std::find(std::begin(kProgramUnpollable), std::end(kProgramUnpollable), v) !=
                                    std::end(kProgramUnpollable)
                              : std::find(std::begin(kEepromUnpollable), std::end(kEepromUnpollable), v) !=
                                    std::end(kEepromUnpollable);
  if (unpollable) {
    DelayMilliseconds(byteWriteDelay);
    return 0;
  }
  const PollDeadline deadline(limitMs);
  for (;;) {
    const bool last = deadline.Passed();
    const int r = memory == 0 ? ReadProgramByte(address) : ReadEepromByte(address);
    if (r == v) return 0;
    if (last) return E2ERR_WRITETIMEOUT;
  }
}

int At90sBus::WriteProgramBytes(const uint8_t* buffer, int count) {
  for (int i = 0; i < count; ++i) {
    if (buffer[i] != 0xFF) {
      WriteProgramByte(i, buffer[i]);
      RaiseProgrammed(i);
      DelayMicroseconds(kByteSettleUs);
      if (PollWriteDone(0, i, buffer[i], kWritePollLimitMs) != 0) return E2ERR_WRITEERROR;
    }
    if (ReportProgress(i * 100 / count)) return i;
  }
  ReportProgress(100);
  return count;
}

int At90sBus::WriteEepromBytes(const uint8_t* buffer, int count) {
  for (int i = 0; i < count; ++i) {
    const int now = ReadEepromByte(i);
    if (now < 0) return now;
    if (now != buffer[i]) {
      WriteEepromByte(i, buffer[i]);
      DelayMicroseconds(kByteSettleUs);
      if (PollWriteDone(1, i, buffer[i], kWritePollLimitMs) != 0) return E2ERR_WRITEERROR;
    }
    if (ReportProgress(i * 100 / count)) return i;
  }
  ReportProgress(100);
  return count;
}

int At90sBus::WriteBlock(int memory, const uint8_t* buffer, int count) {
  if (buffer == nullptr || count < 0) return E2ERR_BADPARAM;
  if (count == 0) {
    ReportProgress(100);
    return 0;
  }
  return memory == 0 ? WriteProgramBytes(buffer, count) : WriteEepromBytes(buffer, count);
}

// ---------------------------------------------------------------------------
// Erase, identity

int At90sBus::EraseChip(int) {
  SendInstruction(kProgEnable1, kChipErase2, 0x00, 0x00);
  DelayMilliseconds(eraseDelay);
  ResetBus();
  // A dummy write between two erases completes the erase on every AVR.
  WriteProgramByte(0, 0xFF);
  DelayMilliseconds(byteWriteDelay);
  SendInstruction(kProgEnable1, kChipErase2, 0x00, 0x00);
  DelayMilliseconds(eraseDelay);
  ResetBus();
  return 0;
}

int At90sBus::ReadSignature(int index) { return ReadInstruction(kReadSignature, 0x00, index & 3); }

int At90sBus::ReadCalibrationByte(int index) { return ReadInstruction(kReadCalibration, 0x00, index & 3); }

// ---------------------------------------------------------------------------
// Lock and fuse bits (1 = programmed; the chip stores programmed bits as 0)

int At90sBus::WriteLock(int bits, int type) {
  // The automatic type names no part: a classic lock instruction would
  // program every lock bit of an ATmega, so nothing is sent.
  if (In(type, {kAt90c8534, kAtTiny28, kAuto})) return 0;
  if (IsNewMega(type))
    SendInstruction(kProgEnable1, kWriteLock2, 0x00, ~(bits & 0x3F));
  else if (In(type, {kAtTiny26, kAtTiny2313}))
    SendInstruction(kProgEnable1, kWriteLock2, 0x00, ~(bits & 0x03));
  else
    SendInstruction(kProgEnable1, kWriteLock2 & ~(bits & 0x06), 0x00, 0x00);
  DelayMilliseconds(10L * byteWriteDelay);
  return 0;
}

int At90sBus::ReadLock(int type) {
  if (In(type, {kAt90s1200, kAt90s2313, kAt90s4414, kAt90s8515})) {
    // These parts cannot read their lock bits; a locked one answers 0x00 0x01 0x02 as its signature.
    const int s0 = ReadSignature(0), s1 = ReadSignature(1), s2 = ReadSignature(2);
    return (s0 == 0x00 && s1 == 0x01 && s2 == 0x02) ? 0x06 : 0;
  }
  const bool readable = In(type, {kAtMega603, kAtMega103, kAt90s2333, kAt90s4433, kAtTiny12, kAtTiny15, kAt90s2323,
                                  kAt90s2343, kAt90s4434, kAt90s8535, kAtTiny22, kAtTiny2313, kAtTiny26}) ||
                        IsNewMega(type);
  if (!readable) return 0;
  const int r = ReadInstruction(kReadLock, 0x00, 0x00);
  if (r < 0) return r;
  if (In(type, {kAtMega603, kAtMega103, kAt90s2333, kAt90s4433, kAtTiny12, kAtTiny15})) return ~r & 0x06;
  if (In(type, {kAt90s2323, kAt90s2343, kAt90s4434, kAt90s8535, kAtTiny22}))
    return ((r & 0x80) ? 0 : 0x02) | ((r & 0x40) ? 0 : 0x04);
  if (type == kAtTiny26) return ~r & 0x03;
  return ~r & 0x3F;
}

int At90sBus::WriteFuses(int bits, int type) {
  const int lo = bits & 0xFF, hi = (bits >> 8) & 0xFF, ext = (bits >> 16) & 0xFF;
  const long wait = 10L * byteWriteDelay;
  auto classic = [&](int mask) {
    SendInstruction(kProgEnable1, kWriteFuseClassic2 & ~(bits & mask), 0x00, 0x00);
    DelayMilliseconds(wait);
  };
  auto fuse = [&](int b2, int data) {
    SendInstruction(kProgEnable1, b2, 0x00, data);
    DelayMilliseconds(wait);
  };
  if (In(type, {kAtMega603, kAtMega103})) {
    classic(0x0B);
  } else if (In(type, {kAt90s2323, kAt90s2343, kAt90s4434, kAt90s8535})) {
    classic(0x01);
  } else if (In(type, {kAt90s2333, kAt90s4433})) {
    classic(0x1F);
  } else if (In(type, {kAtTiny12, kAtTiny15})) {
    fuse(kWriteFuseLow2, ~lo);
  } else if (type == kAtMega161) {
    fuse(kWriteFuseLow2, ~(lo & 0x7F));
  } else if (Has2FusesFull(type)) {
    fuse(kWriteFuseLow2, ~lo);
    fuse(kWriteFuseHigh2, ~(hi & kHighFuseMask));
  } else if (type == kAtMega163) {
    fuse(kWriteFuseLow2, ~(lo & 0xCF));
    fuse(kWriteFuseHigh2, ~(hi & 0x07));
  } else if (type == kAtMega323) {
    fuse(kWriteFuseLow2, ~(lo & 0xCF));
    fuse(kWriteFuseHigh2, ~(hi & 0xCF));
  } else if (type == kAtTiny26) {
    fuse(kWriteFuseLow2, ~lo);
    fuse(kWriteFuseHigh2, ~(hi & 0x17));
  } else if (Has3Fuses(type)) {
    fuse(kWriteFuseLow2, ~lo);
    fuse(kWriteFuseHigh2, ~(hi & kHighFuseMask));
    fuse(kWriteFuseExt2, ~ext);
  } else if (type == kAtTiny2313) {
    fuse(kWriteFuseLow2, ~lo);
    fuse(kWriteFuseHigh2, ~(hi & kHighFuseMask));
    fuse(kWriteFuseExt2, ~(ext & 0x01));
  }
  return 0;
}

int At90sBus::ReadFuses(int type) {
  auto readL = [&] { return ReadInstruction(kReadFuseLow, 0x00, 0x00); };
  auto readH = [&] { return ReadInstruction(kReadLock, 0x08, 0x00); };
  auto readE = [&] { return ReadInstruction(kReadFuseLow, 0x08, 0x00); };
  auto readK = [&] { return ReadInstruction(kReadLock, 0x00, 0x00); };
  // One byte, masked; the board's negative code travels on instead of turning into bits.
  auto one = [](int r, int mask) { return r < 0 ? r : (~r & mask); };
  if (In(type, {kAtMega603, kAtMega103})) return one(readL(), 0x2B);
  if (In(type, {kAt90s2323, kAt90s2343, kAt90s4434, kAt90s8535})) return one(readK(), 0x21);
  if (In(type, {kAt90s2333, kAt90s4433})) return one(readL(), 0x3F);
  if (type == kAtTiny22) return one(readK(), 0x20);
  if (type == kAtTiny12) return one(readL(), 0xFF);
  if (type == kAtTiny15) return one(readL(), 0xF3);
  if (type == kAtMega161) return one(readL(), 0x7F);

  const bool withExt = Has3Fuses(type) || type == kAtTiny2313;
  const bool withHigh = withExt || Has2FusesFull(type) || In(type, {kAtMega163, kAtMega323, kAtTiny26});
  if (!withHigh) return 0;
  // Read in the order low, high, extended.
  const int l = readL();
  if (l < 0) return l;
  const int h = readH();
  if (h < 0) return h;
  const int e = withExt ? readE() : 0xFF;
  if (e < 0) return e;
  if (Has2FusesFull(type)) return (~h & 0xFF) << 8 | (~l & 0xFF);
  if (type == kAtMega163) return (~h & 0x07) << 8 | (~l & 0xCF);
  if (type == kAtMega323) return (~h & 0xCF) << 8 | (~l & 0xCF);
  if (type == kAtTiny26) return (~h & 0x1F) << 8 | (~l & 0xFF);
  if (type == kAtTiny2313) return (~e & 0x01) << 16 | (~h & 0xFF) << 8 | (~l & 0xFF);
  return (~e & 0xFF) << 16 | (~h & 0xFF) << 8 | (~l & 0xFF);
}
