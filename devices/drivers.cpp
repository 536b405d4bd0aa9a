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
#include "devices/spiflash.h"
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

[[maybe_unused]] std::unique_ptr<Device> Placeholder(MemoryImage* doc, BusIO* bus, int defaultBlockSize) {
  return std::make_unique<NotSupportedDevice>(doc, bus, defaultBlockSize);
}

// A slot serves a family, or one type of it alone (the S2430, organised in
// bytes); its block size is the catalogue's for what it serves.
struct DriverSlot {
  const char* className;
  int bus;
  int family;
  int subtype;  // 0: the whole family
  DriverFactory create;
};

// In DriverIndex order.
constexpr std::array<DriverSlot, kDriverSlotCount> kDriverSlots = {{
    // class    bus            family           subtype, factory
    {"E24xx",    kBusI2C,       kFamilyE24xx,    0, Make<E24xx>},
    {"E24xx2",   kBusI2C,       kFamilyE24xx2,   0, Make<E24xx2>},
    {"At90sxx",  kBusAt90s,     kFamilyAt90sxx,  0, Make<At90sxx>},
    {"At93cxx",  kBusAt93c,     kFamilyAt93cxx,  0, Make<At93cxx>},
    {"Pic16xx",  kBusPic,       kFamilyPic16xx,  0, Make<Pic16xx>},
    {"At250xx",  kBusAt250,     kFamilyAt250xx,  0, Make<At250xx>},
    {"Sde2506",  kBusSde2506,   kFamilySde2506,  0, Make<Sde2506>},
    {"E24xx5",   kBusI2C,       kFamilyE24xx5,   0, Make<E24xx5>},
    {"At25xxx",  kBusAt250Big,  kFamilyAt25xxx,  0, Make<At25xxx>},
    {"At89sxx",  kBusAt89s,     kFamilyAt89sxx,  0, Make<At89sxx>},
    {"Pic168xx", kBusPicNew,    kFamilyPic168xx, 0, Make<Pic168xx>},
    {"Nvm3060",  kBusIM,        kFamilyNvm3060,  0, Make<Nvm3060>},
    {"At93cxx8", kBusAt93c,     kFamilyAt93cxx8, 0, Make<At93cxx8>},
    {"Pic125xx", kBusPic12,     kFamilyPic125xx, 0, Make<Pic125xx>},
    {"X2444",    kBusX2444,     kFamilyX2444,    0, X2444::Create},
    {"X2444",    kBusX2444Org8, kFamilyX2444,    1, X2444::Create},
    {"E24xx1",   kBusI2C,       kFamilyE24xx1,   0, Make<E24xx1>},
    {"At17xxx",  kBusI2C,       kFamilyAt17xxx,  0, Make<At17xxx>},
    {"mE2401",   kBusI2C,       kFamilyE2401,    0, Make<mE2401>},
    {"SpiFlash", kBusSpiFlash,  kFamilySpiFlash, 0, Make<SpiFlash>},
}};

bool ValidSlot(int driverIndex) { return driverIndex >= 0 && driverIndex < kDriverSlotCount; }

}  // namespace

int DriverIndexFor(int family, int subtype) {
  int whole = -1;
  for (int i = 0; i < kDriverSlotCount; ++i) {
    if (kDriverSlots[i].family != family) continue;
    if (subtype != 0 && kDriverSlots[i].subtype == subtype) return i;
    if (kDriverSlots[i].subtype == 0 && whole < 0) whole = i;
  }
  return whole >= 0 ? whole : kDrvE24xx;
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
  if (!ValidSlot(driverIndex)) return 0;
  const DriverSlot& slot = kDriverSlots[driverIndex];
  return slot.subtype != 0 ? GetTypeBlockSize(slot.family, slot.subtype) : GetFamilyBlockSize(slot.family);
}

std::unique_ptr<Device> CreateDriver(int driverIndex, MemoryImage* doc, BusIO* bus) {
  if (!ValidSlot(driverIndex)) return nullptr;
  return kDriverSlots[driverIndex].create(doc, bus, DriverDefaultBlockSize(driverIndex));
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
