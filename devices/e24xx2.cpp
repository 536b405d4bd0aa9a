#include "devices/e24xx2.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bus/i2cbus.h"
#include "base/errors.h"

namespace {

constexpr int kDefaultPageWrite = 16;
constexpr int kReadChunk = 256;

}  // namespace

E24xx2::E24xx2(MemoryImage* doc, BusIO* bus) : E24xx(doc, bus, 256, 8, kDefaultPageWrite) {
  if (bus) bus->Context().KeepSetting(KeptSetting::kI2CBusPageWrite);
}

int E24xx2::Probe(int probe) {
  const int found = ScanBanks(probe);
  if (found > 0) {
    // The whole chip is one block at the first address that answered.
    const int size = GetSize();
    bankCount = 1;
    SetBlockSize(size);
    SetBlockCount(1);
  }
  return found;
}

int E24xx2::RandomRead(int address, uint8_t* buffer, int length) {
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  I2CBus* i2c = I2C();
  const uint8_t word[2] = {static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
  if (i2c->WriteBytes(bankAddress[0], word, 2) != 2) return TransferError();
  if (i2c->ReadBlock(bankAddress[0], buffer, length) < length) return TransferError();
  return 0;
}

int E24xx2::Read(int probe, int type) {
  const int r = Probe(probe || GetBlockCount() == 0);
  if (r < 0) return r;
  const int size = GetSize();
  uint8_t* image = GetBufPtr();
  if (image == nullptr || size > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  if (type & 1) {
    for (int addr = 0; addr < size; addr += kReadChunk) {
      if (int e = RandomRead(addr, image + addr, std::min(kReadChunk, size - addr))) return e;
      if (bus->ReportProgress(addr * 100 / size)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return size;
}

int E24xx2::Write(int probe, int type) {
  const int r = Probe(probe || GetBlockCount() == 0);
  if (r < 0) return r;
  // An empty socket writes as it reads.
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  const int size = GetSize();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || size > GetBufSize()) return E2ERR_BADPARAM;
  const int page = bus->Settings().i2cPageWrite;
  pageSize = page >= 1 ? page : kDefaultPageWrite;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pageSize + 2]);
  if (!buffer) return E2ERR_OUTOFMEMORY;
  const int address = bankAddress[0];
  bus->ReportProgress(0);
  if (type & 1) {
    for (int off = 0; off < size; off += pageSize) {
      // A page size that does not divide the memory: the last page is cut at its end.
      const int n = std::min(pageSize, size - off);
      buffer[0] = static_cast<uint8_t>(off >> 8);
      buffer[1] = static_cast<uint8_t>(off);
      memcpy(buffer.get() + 2, image + off, static_cast<size_t>(n));
      if (bus->WriteBlock(address, buffer.get(), n + 2) != n + 2) return TransferError();
      if (int e = PollWriteDone(address)) return e;
      if (bus->ReportProgress(off * 100 / size)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return size;
}

int E24xx2::Verify(int type) {
  const int r = Probe(0);
  if (r < 0) return r;
  const int size = GetSize();
  const uint8_t* image = GetBufPtr();
  if (size == 0) return E2ERR_BADPARAM;
  if (image == nullptr || size > GetBufSize()) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kReadChunk]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  bus->ReportProgress(0);
  int result = 1;
  for (int addr = 0; addr < size; addr += kReadChunk) {
    const int n = std::min(kReadChunk, size - addr);
    if (int e = RandomRead(addr, scratch.get(), n)) {
      result = e;
      break;
    }
    if (memcmp(scratch.get(), image + addr, static_cast<size_t>(n)) != 0) {
      result = 0;
      break;
    }
    if (bus->ReportProgress(addr * 100 / size)) return E2ERR_USERABORT;
  }
  bus->ReportProgress(100);
  return result;
}

// ---------------------------------------------------------------------------
// Settings of the 2465. The settings are nonvolatile: a write is followed by
// acknowledge polling, so the next access does not meet a busy chip.

int E24xx2::RegisterChip() {
  const int r = Probe(0);
  if (r < 1 || I2C() == nullptr) return E2ERR_DEVICEMISSING;
  return bankAddress[0];
}

int E24xx2::SecurityRead(uint32_t& bits) {
  const int address = RegisterChip();
  if (address < 0) return address;
  I2CBus* i2c = I2C();
  const uint8_t command[3] = {0xFF, 0xFF, securityRead};
  if (i2c->WriteBytes(address, command, 3) != 3) return TransferError();
  const int first = i2c->ShiftInByte(I2CBus::kAck, 0);
  if (first < 0) return first;
  const int count = i2c->ShiftInByte(I2CBus::kNack, 0);
  if (count < 0) return count;
  bits = static_cast<uint32_t>(((first & 0x0F) << 4) | (count & 0x0F));
  return i2c->FinishTransfer();
}

int E24xx2::SecurityWrite(uint32_t bits) {
  const int address = RegisterChip();
  if (address < 0) return address;
  const uint8_t command[3] = {static_cast<uint8_t>(0x80 | (((bits >> 4) & 0x0F) << 1)), 0xFF,
                              static_cast<uint8_t>(securityWrite | (bits & 0x0F))};
  if (bus->WriteBlock(address, command, 3) != 3) return TransferError();
  return PollWriteDone(address);
}

int E24xx2::HighEnduranceRead(uint32_t& block) {
  const int address = RegisterChip();
  if (address < 0) return address;
  I2CBus* i2c = I2C();
  const uint8_t command[3] = {0xFF, 0xFF, highEnduranceRead};
  if (i2c->WriteBytes(address, command, 3) != 3) return TransferError();
  const int value = i2c->ShiftInByte(I2CBus::kNack, 0);
  if (value < 0) return value;
  block = static_cast<uint32_t>(value & 0x0F);
  return i2c->FinishTransfer();
}

int E24xx2::HighEnduranceWrite(uint32_t block) {
  const int address = RegisterChip();
  if (address < 0) return address;
  const uint8_t command[3] = {static_cast<uint8_t>((0x80 | (block << 1)) & 0xFF), 0xFF,
                              highEnduranceWrite};
  if (bus->WriteBlock(address, command, 3) != 3) return TransferError();
  return PollWriteDone(address);
}
