#include "devices/at250xx.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/busio.h"
#include "base/errors.h"

At250xx::At250xx(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 1) {}

At250xx::~At250xx() = default;

int At250xx::Probe(int) { return 0; }

int At250xx::BankRollOverDetect(int) { return 4; }

int At250xx::WholeOrAborted(int count, int size) {
  if (count == size) return size;
  // A transfer stops short only when the user aborts.
  if (count >= 0) return E2ERR_USERABORT;
  return count;
}

int At250xx::Read(int probe, int type) {
  if (probe || GetBlockCount() == 0) Probe(0);
  const int size = GetSize();
  if (!(type & 1)) return size;
  uint8_t* image = GetBufPtr();
  if (bus == nullptr || image == nullptr || size <= 0 || size > GetBufSize()) return E2ERR_BADPARAM;
  return WholeOrAborted(bus->ReadBlock(0, image, size), size);
}

int At250xx::Write(int probe, int type) {
  if (probe || GetBlockCount() == 0) Probe(0);
  const int size = GetSize();
  if (!(type & 1)) return size;
  const uint8_t* image = GetBufPtr();
  if (bus == nullptr || image == nullptr || size <= 0 || size > GetBufSize()) return E2ERR_BADPARAM;
  return WholeOrAborted(bus->WriteBlock(0, image, size), size);
}

int At250xx::Verify(int type) {
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  const int size = GetSize();
  const uint8_t* image = GetBufPtr();
  if (bus == nullptr || image == nullptr || size <= 0 || size > GetBufSize()) return E2ERR_BADPARAM;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  if (!(type & 1)) return 1;
  const int r = WholeOrAborted(bus->ReadBlock(0, scratch.get(), size), size);
  if (r < 0) return r;
  return memcmp(scratch.get(), image, static_cast<size_t>(size)) == 0 ? 1 : 0;
}
