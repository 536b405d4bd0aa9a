#include "devices/at93cxx.h"

#include <cstring>
#include <memory>
#include <new>

#include "bus/at93cbus.h"
#include "base/errors.h"

At93cxxBase::At93cxxBase(MemoryImage* doc, BusIO* bus, int blockSize, int org)
    : Device(doc, bus, blockSize), organization(org) {}

At93cBus* At93cxxBase::Engine() {
  auto* engine = dynamic_cast<At93cBus*>(bus);
  if (engine) engine->SetOrganization(organization);
  return engine;
}

int At93cxxBase::AddressBits() {
  auto* engine = dynamic_cast<At93cBus*>(bus);
  return engine ? engine->AddressBitsFor(GetAddrSize()) : -1;
}

int At93cxxBase::Read(int probe, int type) {
  At93cBus* engine = Engine();
  if (engine == nullptr) return E2ERR_NOTSUPPORTED;
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  const int a = AddressBits();
  if (!(type & 1)) return n;
  uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(engine->ReadBlock(a, image, n), n);
}

int At93cxxBase::Write(int probe, int type) {
  At93cBus* engine = Engine();
  if (engine == nullptr) return E2ERR_NOTSUPPORTED;
  if (probe || GetBlockCount() == 0) Probe(0);
  const int n = GetSize();
  const int a = AddressBits();
  if (!(type & 1)) return n;
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  return TransferResult(engine->WriteBlock(a, image, n), n);
}

int At93cxxBase::Verify(int type) {
  At93cBus* engine = Engine();
  if (engine == nullptr) return E2ERR_NOTSUPPORTED;
  if (GetBlockCount() == 0) return E2ERR_BADPARAM;
  const int n = GetSize();
  const int a = AddressBits();
  const uint8_t* image = GetBufPtr();
  if (image == nullptr || n > GetBufSize()) return E2ERR_BADPARAM;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  if (!(type & 1)) return 1;
  const int r = engine->ReadBlock(a, scratch.get(), n);
  if (r == n) return memcmp(scratch.get(), image, static_cast<size_t>(n)) == 0 ? 1 : 0;
  return r > 0 ? E2ERR_USERABORT : r;
}

int At93cxxBase::Erase(int, int) {
  At93cBus* engine = Engine();
  if (engine == nullptr) return E2ERR_NOTSUPPORTED;
  engine->SetAddressBits(AddressBits());
  return engine->EraseChip(0);
}
