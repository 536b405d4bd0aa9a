#include "devices/at17xxx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "bus/i2cbus.h"
#include "base/errors.h"

At17xxx::At17xxx(MemoryImage* doc, BusIO* bus) : E24xx(doc, bus, 1, 8, 64) {}

int At17xxx::SendWordAddress(int address, int addressBytes) {
  I2CBus* i2c = I2C();
  for (int i = addressBytes - 1; i >= 0; --i)
    if (int e = i2c->ShiftOutByte((address >> (8 * i)) & 0xFF, 0)) return e;
  return 0;
}

int At17xxx::PageWrite(int address, int addressBytes, const uint8_t* data, int length) {
  I2CBus* i2c = I2C();
  const int chip = bankAddress[0] & 0xFE;
  if (int e = i2c->AddressDevice(chip)) return e;
  if (int e = SendWordAddress(address, addressBytes)) return e;
  for (int i = 0; i < length; ++i)
    if (int e = i2c->ShiftOutByte(data[i], 1)) return e;
  if (int e = i2c->FinishTransfer()) return e;
  // The chip answers its address again once the page is programmed.
  const PollDeadline deadline(pollLimitMs);
  for (;;) {
    const bool last = deadline.Passed();
    if (i2c->AddressDevice(chip) == 0) return 0;
    if (last) return E2ERR_WRITETIMEOUT;
  }
}

int At17xxx::PageRead(int address, int addressBytes, uint8_t* buffer, int length) {
  if (length < 1) return E2ERR_BADPARAM;
  I2CBus* i2c = I2C();
  if (int e = i2c->AddressDevice(bankAddress[0] & 0xFE)) return e;
  if (int e = SendWordAddress(address, addressBytes)) return e;
  // A repeated START with the read address, then the page, least
  // significant bit first: one sequence on a batching board.
  if (i2c->ReadBytes(bankAddress[0], buffer, length, 1) < length) return TransferError();
  return i2c->FinishTransfer();
}

int At17xxx::Write(int probe, int type) {
  const int r = Probe(probe || GetBlockCount() == 0);
  if (r < 0) return r;
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  const int size = GetSize();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || size > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  pageSize = PageBytes();
  if (type & 1) {
    const int addressBytes = AddressBytesFor(size);
    for (int pos = 0; pos < size; pos += pageSize) {
      if (int e = PageWrite(pos, addressBytes, image + pos, std::min(pageSize, size - pos))) return e;
      if (bus->ReportProgress(pos * 100 / size)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return size;
}

int At17xxx::Read(int probe, int type) {
  const int r = Probe(probe || GetBlockCount() == 0);
  if (r < 0) return r;
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  const int size = GetSize();
  uint8_t* image = GetBufPtr();
  if (image == nullptr || size > GetBufSize()) return E2ERR_BADPARAM;
  bus->ReportProgress(0);
  if (type & 1) {
    const int page = PageBytes();
    const int addressBytes = AddressBytesFor(size);
    for (int pos = 0; pos < size; pos += page) {
      if (int e = PageRead(pos, addressBytes, image + pos, std::min(page, size - pos))) return e;
      if (bus->ReportProgress(pos * 100 / size)) return E2ERR_USERABORT;
    }
  }
  bus->ReportProgress(100);
  return size;
}

int At17xxx::Verify(int type) {
  Probe(0);
  if (bankCount == 0) return E2ERR_DEVICEMISSING;
  const int size = GetSize();
  const uint8_t* image = GetBufPtr();
  if (size == 0) return E2ERR_BADPARAM;
  if (image == nullptr || size > GetBufSize()) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  const int page = PageBytes();
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[page]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  const int addressBytes = AddressBytesFor(size);
  bus->ReportProgress(0);
  int result = 1;
  for (int pos = 0; pos < size; pos += page) {
    const int n = std::min(page, size - pos);
    if (int e = PageRead(pos, addressBytes, scratch.get(), n)) {
      result = e;
      break;
    }
    if (memcmp(scratch.get(), image + pos, static_cast<size_t>(n)) != 0) {
      result = 0;
      break;
    }
    if (bus->ReportProgress(pos * 100 / size)) return E2ERR_USERABORT;
  }
  bus->ReportProgress(100);
  return result;
}
