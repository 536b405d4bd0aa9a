#include "interfaces/portfactory.h"

#include "app/e2app.h"
#include "interfaces/linuxparallelregisters.h"
#include "interfaces/linuxrawioports.h"
#include "interfaces/linuxseriallines.h"
#include "interfaces/libftdidevice.h"
#include "interfaces/systemreason.h"
#include "sim/simftdi.h"
#include "sim/simports.h"

namespace {
PortFactory* installed = nullptr;
}  // namespace

bool IsSimDevice(const std::string& devicePath) {
  return devicePath == "sim" || devicePath.rfind("sim:", 0) == 0;
}

std::unique_ptr<SerialLines> PortFactory::MakeSerialLines(int comNumber, const std::string& devicePath) {
  if (IsSimDevice(devicePath)) return MakeSimSerialLines(comNumber);
  return std::make_unique<LinuxSerialLines>();
}

std::unique_ptr<ParallelRegisters> PortFactory::MakeParallelRegisters(int lptNumber,
                                                                      const std::string& devicePath) {
  if (IsSimDevice(devicePath)) return MakeSimParallelRegisters(lptNumber);
  return std::make_unique<LinuxParallelRegisters>();
}

std::unique_ptr<RawIOPorts> PortFactory::MakeRawIOPorts(int portKind, int number,
                                                        const std::string& devicePath) {
  if (IsSimDevice(devicePath)) return MakeSimRawIOPorts(portKind, number, devicePath);
  return std::make_unique<LinuxRawIOPorts>();
}

std::unique_ptr<FtdiDevice> PortFactory::MakeFtdiDevice(const std::string& deviceText, const PinMap& pins) {
  if (IsSimDevice(deviceText)) return MakeSimFtdiDevice(pins);
  auto dev = MakeLibFtdiDevice();
  if (!dev) SetSystemReasonText("this build has no USB library for FTDI devices (libftdi1)");
  return dev;
}

PortFactory& GetPortFactory() {
  static PortFactory standard;
  return installed ? *installed : standard;
}

void SetPortFactory(PortFactory* factory) { installed = factory; }

std::string SerialDevicePath(int n) {
  if (e2App* app = GetE2App()) return app->GetCOMDevice(n);
  return "/dev/ttyS" + std::to_string(n - 1);
}

std::string ParallelDevicePath(int n) {
  if (e2App* app = GetE2App()) return app->GetLPTDevice(n);
  return "/dev/parport" + std::to_string(n - 1);
}
