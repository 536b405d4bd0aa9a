#include "devices/x2444.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/x2444bus.h"
#include "base/errors.h"

void X2444::DefaultBlockSize() {
  auto* engine = dynamic_cast<X2444Bus*>(bus);
  if (engine == nullptr) {
    Device::DefaultBlockSize();
    return;
  }
  blockSize = engine->GetOrganization() == 16 ? 2 : 1;
}

int X2444::Read(int probe, int type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  if (!(type & 1)) return n;
  uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->ReadBlock(0, image, n), n);
}

int X2444::Write(int probe, int type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  if (!(type & 1)) return n;
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(bus->WriteBlock(0, image, n), n);
}

int X2444::Verify(int type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  if (!(type & 1)) return 1;
  const int n = GetSize();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  const int r = bus->ReadBlock(0, scratch.get(), n);
  if (r == n) return memcmp(scratch.get(), image, static_cast<size_t>(n)) == 0 ? 1 : 0;
  return r > 0 ? E2ERR_USERABORT : r;
}
