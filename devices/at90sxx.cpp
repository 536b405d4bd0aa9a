#include "devices/at90sxx.h"

#include <memory>
#include <new>

#include "bus/at90sbus.h"
#include "bus/atmegabus.h"
#include "bus/busio.h"
#include "catalogue/catalogue.h"
#include "devices/drivers.h"
#include "image/memoryimage.h"
#include "base/errors.h"

namespace {

// Gives the previous engine back when an operation ends, so that an engine
// switched by a probe serves that operation only.
class EngineGuard {
 public:
  explicit EngineGuard(Device& d) : device(d), entry(d.GetBus()) {}
  ~EngineGuard() { device.SetBus(entry); }

 private:
  Device& device;
  BusIO* entry;
};

// The paged engine serves every page size: it is told the page and the
// completion mode of the chip it is about to program.
void FitEngine(BusIO* bus, int32_t type) {
  auto* paged = dynamic_cast<AtMegaBus*>(bus);
  const DeviceEntry* entry = paged ? FindDeviceEntry(type) : nullptr;
  if (entry) paged->ConfigureFor(*entry);
}

}  // namespace

At90sxx::At90sxx(MemoryImage* doc, BusIO* b) : Device(doc, b, 1) {}

At90sxx::~At90sxx() = default;

int32_t At90sxx::TypeId() const {
  return document ? static_cast<int32_t>(document->GetDeviceType()) : avr::kAuto;
}

int32_t At90sxx::TypeFromSignature(int s1, int s2) {
  if (s1 < 0 || s1 > 0xFF || s2 < 0 || s2 > 0xFF) return -1;
  return GetTypeFromChipId(kFamilyAt90sxx, (s1 << 8) | s2);
}

int At90sxx::IdentifyChip(int32_t& type) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  const int s0 = bus->ReadSignature(0);
  const int s1 = bus->ReadSignature(1);
  const int s2 = bus->ReadSignature(2);
  for (int s : {s0, s1, s2})
    if (s < 0) return s;
  // What a locked chip answers instead of its signature.
  if (s0 == 0x00 && s1 == 0x01 && s2 == 0x02) return E2ERR_PROBEFAILED;
  if (s0 != kAtmelSignature) return E2ERR_DEVICENOTFOUND;
  const int32_t t = TypeFromSignature(s1, s2);
  if (t < 0) return E2ERR_DEVICENOTFOUND;
  type = t;
  return 0;
}

int At90sxx::Probe(int probe) {
  int32_t detected = -1;
  const int r = IdentifyChip(detected);
  if (probe) {
    if (r != 0) return r;
    const EngineRegistry* engines = bus ? bus->Context().engines : nullptr;
    if (BusIO* engine = engines ? engines->Engine(AvrBusIndex(detected)) : nullptr) {
      if (engine != bus) {
        // The engine taking over has not been reset: give it this session's timing.
        engine->ApplySpeedSetting();
        if (auto* avrEngine = dynamic_cast<At90sBus*>(engine)) avrEngine->LoadDelaySettings();
      }
      SetBus(engine);
    }
    FitEngine(bus, detected);
    const int family = GetFamily(detected), subtype = GetSubtype(detected);
    SetBlockCount(GetTypeSize(family, subtype));
    SetSplit(GetTypeProgSize(family, subtype));
    return GetSize();
  }
  if (bus && bus->Context().IgnoreIdentityErrors()) return GetSize();
  if (r != 0) return r;
  if (document && GetSubtype(detected) != document->GetDeviceSubtype()) return E2ERR_BADDEVICE;
  return GetSize();
}

int At90sxx::Read(int probe, int type) {
  EngineGuard guard(*this);
  FitEngine(bus, TypeId());
  int r = Probe((probe || GetBlockCount() == 0) ? 1 : 0);
  if (r <= 0) return r;
  if (GetSize() < GetSplit()) return r;
  if (type & kProgMem) r = ReadProg();
  if (r > 0 && GetSplit() < GetSize() && (type & kDataMem)) r = ReadData();
  if (r > 0 && (type & kConfigMem)) {
    const int fuses = bus->ReadFuses(TypeId());
    if (fuses < 0) return fuses;
    const int lock = bus->ReadLock(TypeId());
    if (lock < 0) return lock;
    document->SetFuseBits(static_cast<uint32_t>(fuses));
    document->SetLockBits(static_cast<uint32_t>(lock));
  }
  return r;
}

void At90sxx::WriteConfiguration() {
  const int32_t id = TypeId();
  const int fuses = static_cast<int>(document->GetFuseBits());
  const int lock = static_cast<int>(document->GetLockBits());
  if (id == avr::kAt90s4433 || id == avr::kAt90s2333) {
    bus->WriteLock(lock, id);
    bus->DelayMilliseconds(kLockBeforeFusesPauseMs);
    bus->WriteFuses(fuses, id);
  } else {
    bus->WriteFuses(fuses, id);
    bus->WriteLock(lock, id);
  }
}

int At90sxx::CheckBeforeChange(int probe) {
  int32_t detected = -1;
  const int r = IdentifyChip(detected);
  // A locked classic part cannot tell who it is, and the erase is the only
  // way to open it again.
  if (r == E2ERR_PROBEFAILED) return 0;
  if (bus->Context().IgnoreIdentityErrors()) return 0;
  if (r != 0) return r;
  if (probe || TypeId() == avr::kAuto) return 0;
  if (document && GetSubtype(detected) != document->GetDeviceSubtype()) return E2ERR_BADDEVICE;
  return 0;
}

int At90sxx::Write(int probe, int type) {
  if (bus == nullptr || document == nullptr) return E2ERR_NOTSUPPORTED;
  EngineGuard guard(*this);
  FitEngine(bus, TypeId());
  const int probing = (probe || GetBlockCount() == 0) ? 1 : 0;
  // A wrong chip is refused before its flash is erased.
  if (int e = CheckBeforeChange(probing)) return e;
  // The flash is only ever programmed on an erased chip.
  if (type & kProgMem) bus->EraseChip(0);
  int r = Probe(probing);
  if (r <= 0) return r;
  if (GetSize() < GetSplit()) return r;
  if (type & kProgMem) r = WriteProg();
  if (r > 0 && GetSplit() < GetSize() && (type & kDataMem)) r = WriteData();
  if (r > 0 && (type & kConfigMem)) WriteConfiguration();
  return r;
}

int At90sxx::Verify(int type) {
  if (bus == nullptr || document == nullptr) return E2ERR_NOTSUPPORTED;
  const int size = GetSize();
  if (size == 0) return E2ERR_BADPARAM;
  if (size < GetSplit()) return E2ERR_GENERIC;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!scratch) return E2ERR_OUTOFMEMORY;
  // An error of a building block counts as a difference.
  const int p = (type & kProgMem) ? VerifyProg(scratch.get()) : 0;
  const int d = (type & kDataMem) ? VerifyData(scratch.get()) : 0;
  int c = 0;
  if (type & kConfigMem) {
    const int fuses = bus->ReadFuses(TypeId());
    const int lock = bus->ReadLock(TypeId());
    c = (fuses < 0 || lock < 0 || static_cast<uint32_t>(fuses) != document->GetFuseBits() ||
         static_cast<uint32_t>(lock) != document->GetLockBits())
            ? 1
            : 0;
  }
  return (p == 0 && d == 0 && c == 0) ? 1 : 0;
}

int At90sxx::Erase(int probe, int type) {
  if ((type & (kProgMem | kDataMem)) != (kProgMem | kDataMem)) return E2ERR_NOTSUPPORTED;
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  EngineGuard guard(*this);
  FitEngine(bus, TypeId());
  const int probing = (probe || GetBlockCount() == 0) ? 1 : 0;
  if (int e = CheckBeforeChange(probing)) return e;
  bus->EraseChip(0);
  return Probe(probing);
}

int At90sxx::BitsProbe() {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  const int r = Probe(0);
  return r == E2ERR_DEVICENOTFOUND ? r : 0;
}

int At90sxx::SecurityRead(uint32_t& bits) {
  if (int r = BitsProbe()) return r;
  const int lock = bus->ReadLock(TypeId());
  if (lock < 0) return lock;
  bits = static_cast<uint32_t>(lock);
  return 0;
}

int At90sxx::SecurityWrite(uint32_t bits) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (int r = CheckBeforeChange(0)) return r;
  return bus->WriteLock(static_cast<int>(bits), TypeId());
}

int At90sxx::FusesRead(uint32_t& bits) {
  if (int r = BitsProbe()) return r;
  const int fuses = bus->ReadFuses(TypeId());
  if (fuses < 0) return fuses;
  bits = static_cast<uint32_t>(fuses);
  return 0;
}

int At90sxx::FusesWrite(uint32_t bits) {
  if (bus == nullptr) return E2ERR_NOTSUPPORTED;
  if (int r = CheckBeforeChange(0)) return r;
  return bus->WriteFuses(static_cast<int>(bits), TypeId());
}
