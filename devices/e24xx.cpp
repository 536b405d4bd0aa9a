#include "devices/e24xx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bus/i2cbus.h"
#include "base/errors.h"

E24xx::E24xx(MemoryImage* doc, BusIO* bus) : E24xx(doc, bus, 256, 8, 1) {}

E24xx::E24xx(MemoryImage* doc, BusIO* bus, int blockSize, int banks, int page)
    : Device(doc, bus, blockSize),
      maxBanks(std::clamp(banks, 1, kMaxBanks)),
      baseAddress(-1),
      pageSize(std::max(page, 1)) {
  if (bus) bus->Context().KeepSetting(KeptSetting::kI2CBaseAddress);
}

E24xx::~E24xx() = default;

I2CBus* E24xx::I2C() const { return dynamic_cast<I2CBus*>(bus); }

int E24xx::TransferError() const {
  const int e = bus ? bus->TakeError() : E2ERR_NOTSUPPORTED;
  return e < 0 ? e : E2ERR_NOACK;
}

int E24xx::GetBankAddress(int bank) const {
  return (bank >= 0 && bank < bankCount) ? bankAddress[bank] : -1;
}

int E24xx::PollWriteDone(int address) {
  uint8_t byte = 0;
  const PollDeadline deadline(pollLimitMs);
  for (;;) {
    const bool last = deadline.Passed();
    if (bus->ReadBlock(address, &byte, 1) == 1) return 0;
    // A busy chip does not answer; a port that failed is not a busy chip.
    if (const int e = bus->TakeError(); IsPortFailure(e)) return e;
    if (last) return E2ERR_WRITETIMEOUT;
  }
}

// ---------------------------------------------------------------------------
// Bank scan.

int E24xx::ScanBanks(int storeInDocument) {
  bankCount = 0;
  if (I2C() == nullptr) return E2ERR_NOTSUPPORTED;
  // -1: the base address of this session's settings.
  const int base = baseAddress >= 0 ? baseAddress : bus->Settings().i2cBaseAddress & 0xFF;
  for (int i = 0; i < maxBanks; ++i) {
    const int address = (base + 2 * i) & 0xFF;
    uint8_t byte = 0;
    if (bus->ReadBlock(address, &byte, 1) == 1) {
      bankAddress[bankCount++] = address;
    } else {
      const int e = bus->TakeError();
      // Nobody acknowledged: no bank at this address.
      if (e != 0 && e != E2ERR_DEVICEMISSING) return e;
    }
  }
  if (storeInDocument) SetBlockCount(bankCount);
  return bankCount;
}

int E24xx::Probe(int probe) { return ScanBanks(probe); }

// ---------------------------------------------------------------------------
// Read, write, verify by bank. Every block of the document is one bank; a
// bank the probe did not find fails with -13 instead of leaving its part of
// the image untouched.

int E24xx::Read(int probe, int type) {
  const int r = Probe(probe || GetBlockCount() == 0);
  if (r < 0) return r;
  // No bank answered: missing, as the write says it.
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  const int blocks = GetBlockCount();
  uint8_t* image = GetBufPtr();
  if (image == nullptr || static_cast<long>(blocks) * blockSize > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  if (type & 1) {
    for (int i = 0; i < blocks; ++i) {
      if (int e = ReadBank(image + i * blockSize, i, blockSize, 0)) return e;
      if (bus->ReportProgress((i + 1) * 100 / blocks)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return blocks;
}

int E24xx::Write(int probe, int type) {
  const int r = Probe(probe || GetBlockCount() == 0);
  if (r < 0) return r;
  // No bank answered: the first bank's error.
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  const int blocks = GetBlockCount();
  uint8_t* image = GetBufPtr();
  if (image == nullptr || static_cast<long>(blocks) * blockSize > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  if (type & 1) {
    for (int i = 0; i < blocks; ++i) {
      if (int e = WriteBank(image + i * blockSize, i, blockSize)) return e;
      if (bus->ReportProgress((i + 1) * 100 / blocks)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return blocks;
}

int E24xx::Verify(int type) {
  if (I2C() == nullptr) return E2ERR_NOTSUPPORTED;
  Probe(0);
  const int blocks = GetBlockCount();
  if (blocks == 0) return E2ERR_BADPARAM;
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || static_cast<long>(blocks) * blockSize > GetBufSize()) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[blockSize]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  bus->ReportProgress(0);
  int result = 1;
  for (int i = 0; i < blocks; ++i) {
    if (int e = ReadBank(scratch.get(), i, blockSize, 0)) {
      result = e;
      break;
    }
    if (memcmp(scratch.get(), image + i * blockSize, static_cast<size_t>(blockSize)) != 0) {
      result = 0;
      break;
    }
    if (bus->ReportProgress((i + 1) * 100 / blocks)) return E2ERR_USERABORT;
  }
  bus->ReportProgress(100);
  return result;
}

// ---------------------------------------------------------------------------
// One bank.

int E24xx::WriteBank(const uint8_t* data, int bank, int length) {
  if (data == nullptr || bank < 0 || bank >= GetBlockCount()) return E2ERR_BADPARAM;
  if (length <= 0) length = blockSize;
  if (length > blockSize || length > 256) return E2ERR_BADPARAM;
  if (bank >= bankCount) return E2ERR_DEVICEMISSING;
  if (I2C() == nullptr) return E2ERR_NOTSUPPORTED;
  const int address = bankAddress[bank];
  // The data sits at positions 1..length, so each page's word address goes
  // right in front of it at position pos.
  uint8_t local[257];
  memcpy(local + 1, data, static_cast<size_t>(length));
  for (int pos = 0; pos < length; pos += pageSize) {
    const int n = std::min(pageSize, length - pos);
    local[pos] = static_cast<uint8_t>(pos);
    if (bus->WriteBlock(address, local + pos, n + 1) != n + 1) return TransferError();
    if (int e = PollWriteDone(address)) return e;
  }
  return 0;
}

int E24xx::ReadBank(uint8_t* buffer, int bank, int length, int wordAddress) {
  if (buffer == nullptr || bank < 0) return E2ERR_BADPARAM;
  if (length <= 0) length = blockSize;
  if (bank >= bankCount) return E2ERR_DEVICEMISSING;
  I2CBus* i2c = I2C();
  if (i2c == nullptr) return E2ERR_NOTSUPPORTED;
  const int address = bankAddress[bank];
  const uint8_t word = static_cast<uint8_t>(wordAddress);
  if (i2c->WriteBytes(address, &word, 1) != 1) return TransferError();
  if (i2c->ReadBlock(address, buffer, length) < length) return TransferError();
  return 0;
}

// ---------------------------------------------------------------------------
// Does a sequential read past the end of bank 0 come back to its start (1)
// or go on into bank 1 (2)?

int E24xx::BankRollOverDetect(int force) {
  if (GetBlockCount() <= 1) return 0;
  I2CBus* i2c = I2C();
  if (i2c == nullptr) return E2ERR_NOTSUPPORTED;
  // The banks of the chip in the socket now, not of an earlier operation.
  if (int r = Probe(0); r < 0) return r;
  constexpr int kSpan = 16;
  uint8_t a[kSpan], b[kSpan], r[kSpan + 1];
  if (int e = ReadBank(a, 0, kSpan, 0)) return e;
  if (int e = ReadBank(b, 1, kSpan, 0)) return e;
  if (memcmp(a, b, kSpan) != 0) {
    if (int e = ReadBank(r, 0, kSpan + 1, blockSize - 1)) return e;
    return memcmp(r + 1, a, kSpan) == 0 ? 1 : 2;
  }
  if (!force) return 0;

  // Both banks start alike: make bank 1 differ for a moment.
  const int bank0 = bankAddress[0];
  const int bank1 = bankAddress[1];
  const uint8_t change[2] = {0x00, static_cast<uint8_t>(~b[0])};
  if (bus->WriteBlock(bank1, change, 2) != 2) return TransferError();
  if (int e = PollWriteDone(bank1)) return e;
  const uint8_t last = static_cast<uint8_t>(blockSize - 1);
  if (i2c->WriteBytes(bank0, &last, 1) != 1) return TransferError();
  if (bus->ReadBlock(bank0, r, kSpan + 1) != kSpan + 1) return TransferError();
  const int result = memcmp(r + 1, a, kSpan) == 0 ? 1 : 2;
  const uint8_t restore[2] = {0x00, b[0]};
  if (bus->WriteBlock(bank1, restore, 2) != 2) return TransferError();
  if (int e = PollWriteDone(bank1)) return e;
  return result;
}
