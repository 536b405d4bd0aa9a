#include "devices/at89sxx.h"

#include <memory>
#include <new>

#include "bus/busio.h"
#include "image/memoryimage.h"
#include "base/errors.h"

At89sxx::At89sxx(MemoryImage* doc, BusIO* b) : Device(doc, b, 1) {}

At89sxx::~At89sxx() = default;

int At89sxx::Probe(int) { return GetSize(); }

int At89sxx::Read(int probe, int type) {
  int r = Probe((probe || GetBlockCount() == 0) ? 1 : 0);
  if (r <= 0 || GetSize() < GetSplit()) return r;
  if (type & kProgMem) r = ReadProg();
  if (r > 0 && GetSplit() < GetSize() && (type & kDataMem)) return ReadData();
  return r;
}

int At89sxx::Write(int probe, int type) {
  int r = Probe((probe || GetBlockCount() == 0) ? 1 : 0);
  if (r <= 0 || GetSize() < GetSplit()) return r;
  if (type & kProgMem) r = WriteProg();
  if (r > 0 && GetSplit() < GetSize() && (type & kDataMem)) return WriteData();
  return r;
}

int At89sxx::Verify(int type) {
  const int size = GetSize();
  if (size == 0) return E2ERR_BADPARAM;
  if (size < GetSplit()) return E2ERR_GENERIC;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  const int p = (type & kProgMem) ? VerifyProg(scratch.get()) : 0;
  const int d = (type & kDataMem) ? VerifyData(scratch.get()) : 0;
  return (p == 0 && d == 0) ? 1 : 0;
}

int At89sxx::Erase(int, int) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  const int r = bus->EraseChip(0);
  if (r < 0) return r;
  const int size = GetSize();
  return size > 0 ? size : 1;
}

int At89sxx::SecurityRead(uint32_t&) { return 0; }

int At89sxx::SecurityWrite(uint32_t bits) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  return bus->WriteLock(static_cast<int>(bits), 0);
}

int At89sxx::FusesRead(uint32_t&) { return 0; }

int At89sxx::FusesWrite(uint32_t) { return 0; }
