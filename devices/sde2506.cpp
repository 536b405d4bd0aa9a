#include "devices/sde2506.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/busio.h"
#include "base/errors.h"

Sde2506::Sde2506(MemoryImage* doc, BusIO* bus) : Device(doc, bus, 1) {}

int Sde2506::Probe(int) { return 0; }

int Sde2506::Read(int probe, int type) {
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  if (!(type & 1)) return n;
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->ReadBlock(0, image, n), n);
}

int Sde2506::Write(int probe, int type) {
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  if (!(type & 1)) return n;
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  // Starting at 0, the end address is the byte count.
  return TransferResult(bus->WriteBlock(0, image, n), n);
}

int Sde2506::Verify(int type) {
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  const int n = GetSize();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[n]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  const int r = bus->ReadBlock(0, scratch.get(), n);
  if (r == n) return memcmp(scratch.get(), image, static_cast<size_t>(n)) == 0 ? 1 : 0;
  return r > 0 ? E2ERR_USERABORT : r;
}
