// The document's driver table: which driver object serves a family, the
// subtype substituted for subtype 0, the bus engine slot each driver starts
// on, and the factory that builds the twenty driver objects.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/device.h"

class BusIO;
class MemoryImage;

// Driver object slots of a document (two X2444 objects).
enum DriverIndex {
  kDrvE24xx = 0,
  kDrvE24xx2,
  kDrvAt90sxx,
  kDrvAt93cxx,
  kDrvPic16xx,
  kDrvAt250xx,
  kDrvSde2506,
  kDrvE24xx5,
  kDrvAt25xxx,
  kDrvAt89sxx,
  kDrvPic168xx,
  kDrvNvm3060,
  kDrvAt93cxx8,
  kDrvPic125xx,
  kDrvX2444,       // X2444, X2445 on the 16-bit X2444 engine
  kDrvX2444S2430,  // S2430 on the 8-bit X2444 engine
  kDrvE24xx1,
  kDrvAt17xxx,
  kDrvE2401,
  kDrvSpiFlash,
  kDriverSlotCount,
};

// Driver slot for a family and its (already substituted) subtype; families
// outside the table are served by the 8-bit-address I2C driver.
int DriverIndexFor(int family, int subtype);
// Subtype used when the family is selected with subtype 0 (0: the driver probes).
int DefaultSubtypeFor(int family);
// Bus engine slot a driver is given at construction (-1 for a bad index).
int DriverBusIndex(int driverIndex);
// Bus engine slot of an AVR type id; replaces the AVR driver's bus on every selection.
int AvrBusIndex(int32_t type);
// Class name and default block size (the catalogue's) of a driver slot (null / 0 for a bad index).
const char* DriverClassName(int driverIndex);
int DriverDefaultBlockSize(int driverIndex);

// Builds the driver object of a slot, bound to the document and bus; null for a bad index.
std::unique_ptr<Device> CreateDriver(int driverIndex, MemoryImage* doc, BusIO* bus);

// Stands in for a family driver that is not built yet: the family's geometry
// is right, every operation answers -9 (not supported).
class NotSupportedDevice : public Device {
 public:
  using Device::Device;
  int Read(int probe, int type) override;
  int Write(int probe, int type) override;
  int Verify(int type) override;
  int Erase(int probe, int type) override;
  int SecurityRead(uint32_t& bits) override;
  int SecurityWrite(uint32_t bits) override;
  int FusesRead(uint32_t& bits) override;
  int FusesWrite(uint32_t bits) override;
  int HighEnduranceRead(uint32_t& block) override;
  int HighEnduranceWrite(uint32_t block) override;
  int ReadCalibration(int addr) override;
};
