#include "devices/drivers.h"

#include <array>

#include "bus/busengines.h"
#include "devices/at17xxx.h"
#include "devices/at93cxx.h"
#include "devices/x2444.h"
#include "devices/at90sxx.h"
#include "devices/at25xxx.h"
#include "devices/e24xx.h"
#include "devices/e24xx1.h"
#include "devices/e24xx2.h"
#include "devices/e24xx5.h"
#include "devices/me2401.h"
#include "devices/nvm3060.h"
#include "devices/sde2506.h"
#include "devices/pic125xx.h"
#include "devices/pic168xx.h"
#include "devices/at89sxx.h"
#include "catalogue/catalogue.h"
#include "base/errors.h"

namespace {

using DriverFactory = std::unique_ptr<Device> (*)(MemoryImage*, BusIO*, int defaultBlockSize);

// A family driver plugs in by replacing Placeholder with Make<ItsClass>; its
// constructor takes (document, bus) and knows its own block size.
template <class D>
std::unique_ptr<Device> Make(MemoryImage* doc, BusIO* bus, int) {
  return std::make_unique<D>(doc, bus);
}

std::unique_ptr<Device> Placeholder(MemoryImage* doc, BusIO* bus, int defaultBlockSize) {
  return std::make_unique<NotSupportedDevice>(doc, bus, defaultBlockSize);
}

struct DriverSlot {
  const char* className;
  int bus;
  int blockSize;
  DriverFactory create;
};

// In DriverIndex order.
constexpr std::array<DriverSlot, kDriverSlotCount> kDriverSlots = {{
    // class        bus                block factory
    {"E24xx",    kBusI2C,        256, Make<E24xx>},
    {"E24xx2",   kBusI2C,        256, Make<E24xx2>},
    {"At90sxx",  kBusAt90s,      1,   Make<At90sxx>},
    {"At93cxx",  kBusAt93c,      2,   Make<At93cxx>},
    {"Pic16xx",  kBusPic,        1,   Make<Pic16xx>},
    {"At250xx",  kBusAt250,      1,   Make<At250xx>},
    {"Sde2506",  kBusSde2506,    1,   Make<Sde2506>},
    {"E24xx5",   kBusI2C,        256, Make<E24xx5>},
    {"At25xxx",  kBusAt250Big,   1,   Make<At25xxx>},
    {"At89sxx",  kBusAt89s,      1,   Make<At89sxx>},
    {"Pic168xx", kBusPicNew,     1,   Make<Pic168xx>},
    {"Nvm3060",  kBusIM,         1,   Make<Nvm3060>},
    {"At93cxx8", kBusAt93c,      1,   Make<At93cxx8>},
    {"Pic125xx", kBusPic12,      1,   Make<Pic125xx>},
    {"X2444",    kBusX2444,      2,   X2444::Create},
    {"X2444",    kBusX2444Org8,  1,   X2444::Create},
    {"E24xx1",   kBusI2C,        128, Make<E24xx1>},
    {"At17xxx",  kBusI2C,        1,   Make<At17xxx>},
    {"mE2401",   kBusI2C,        128, Make<mE2401>},
}};

struct FamilyDriver {
  int family;
  int driver;
};

constexpr std::array kFamilyDrivers = {
    FamilyDriver{kFamilyE24xx, kDrvE24xx},
    FamilyDriver{kFamilyE24xx2, kDrvE24xx2},
    FamilyDriver{kFamilyAt90sxx, kDrvAt90sxx},
    FamilyDriver{kFamilyAt93cxx, kDrvAt93cxx},
    FamilyDriver{kFamilyPic16xx, kDrvPic16xx},
    FamilyDriver{kFamilyAt250xx, kDrvAt250xx},
    FamilyDriver{kFamilySde2506, kDrvSde2506},
    FamilyDriver{kFamilyE24xx5, kDrvE24xx5},
    FamilyDriver{kFamilyAt25xxx, kDrvAt25xxx},
    FamilyDriver{kFamilyAt89sxx, kDrvAt89sxx},
    FamilyDriver{kFamilyPic168xx, kDrvPic168xx},
    FamilyDriver{kFamilyNvm3060, kDrvNvm3060},
    FamilyDriver{kFamilyAt93cxx8, kDrvAt93cxx8},
    FamilyDriver{kFamilyPic125xx, kDrvPic125xx},
    FamilyDriver{kFamilyX2444, kDrvX2444},
    FamilyDriver{kFamilyE24xx1, kDrvE24xx1},
    FamilyDriver{kFamilyAt17xxx, kDrvAt17xxx},
    FamilyDriver{kFamilyE2401, kDrvE2401},
};

const FamilyDriver* FindFamily(int family) {
  for (const FamilyDriver& f : kFamilyDrivers)
    if (f.family == family) return &f;
  return nullptr;
}

bool ValidSlot(int driverIndex) { return driverIndex >= 0 && driverIndex < kDriverSlotCount; }

}  // namespace

int DriverIndexFor(int family, int subtype) {
  if (family == kFamilyX2444) return subtype == 1 ? kDrvX2444S2430 : kDrvX2444;
  const FamilyDriver* f = FindFamily(family);
  return f ? f->driver : kDrvE24xx;
}

int DefaultSubtypeFor(int family) { return GetFamilyDefaultSubtype(family); }

int DriverBusIndex(int driverIndex) {
  return ValidSlot(driverIndex) ? kDriverSlots[driverIndex].bus : -1;
}

int AvrBusIndex(int32_t type) {
  const DeviceEntry* e = GetFamily(type) == kFamilyAt90sxx ? FindDeviceEntry(type) : nullptr;
  switch (e ? e->avrEngine : AvrEngine::kNone) {
    case AvrEngine::kAvr1200:
      return kBusAvr1200;
    case AvrEngine::kAtMega:
      return kBusAtMega;
    default:
      return kBusAt90s;
  }
}

const char* DriverClassName(int driverIndex) {
  return ValidSlot(driverIndex) ? kDriverSlots[driverIndex].className : nullptr;
}

int DriverDefaultBlockSize(int driverIndex) {
  return ValidSlot(driverIndex) ? kDriverSlots[driverIndex].blockSize : 0;
}

std::unique_ptr<Device> CreateDriver(int driverIndex, MemoryImage* doc, BusIO* bus) {
  if (!ValidSlot(driverIndex)) return nullptr;
  const DriverSlot& slot = kDriverSlots[driverIndex];
  return slot.create(doc, bus, slot.blockSize);
}

int NotSupportedDevice::Read(int, int) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::Write(int, int) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::Verify(int) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::Erase(int, int) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::SecurityRead(uint32_t&) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::SecurityWrite(uint32_t) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::FusesRead(uint32_t&) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::FusesWrite(uint32_t) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::HighEnduranceRead(uint32_t&) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::HighEnduranceWrite(uint32_t) { return E2ERR_NOTSUPPORTED; }
int NotSupportedDevice::ReadCalibration(int) { return E2ERR_NOTSUPPORTED; }
