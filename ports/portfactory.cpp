#include "ports/portfactory.h"

#include <cstdio>

#include "ports/linuxparallelregisters.h"
#include "ports/linuxrawioports.h"
#include "ports/linuxseriallines.h"
#include "ports/libftdidevice.h"
#include "ports/linuxbusdevices.h"
#include "ports/linuxgpiochip.h"
#include "base/errors.h"
#include "base/systemreason.h"

namespace {
PortFactory* installed = nullptr;
PortSettings* portSettings = nullptr;
SimulatedPorts* simulated = nullptr;

}  // namespace

void SetPortSettings(PortSettings* settings) { portSettings = settings; }
PortSettings* GetPortSettings() { return portSettings; }
std::string PortSetting(const char* key) { return portSettings ? portSettings->Value(key) : std::string(); }
int RefusePort(const std::string& why) { return FailWithReason(E2ERR_PORTNOTAVAILABLE, why); }
void SetSimulatedPorts(SimulatedPorts* sim) { simulated = sim; }

bool IsSimDevice(const std::string& devicePath) {
  return devicePath == "sim" || devicePath.rfind("sim:", 0) == 0;
}

std::unique_ptr<SerialLines> PortFactory::MakeSerialLines(int comNumber, const std::string& devicePath) {
  // Without the simulator a "sim" device is a path like any other that does not exist.
  if (IsSimDevice(devicePath) && simulated) return simulated->MakeSerialLines(comNumber);
  return std::make_unique<LinuxSerialLines>();
}

std::unique_ptr<ParallelRegisters> PortFactory::MakeParallelRegisters(int lptNumber,
                                                                      const std::string& devicePath) {
  if (IsSimDevice(devicePath) && simulated) return simulated->MakeParallelRegisters(lptNumber);
  return std::make_unique<LinuxParallelRegisters>();
}

std::unique_ptr<RawIOPorts> PortFactory::MakeRawIOPorts(int portKind, int number,
                                                        const std::string& devicePath) {
  if (IsSimDevice(devicePath) && simulated) return simulated->MakeRawIOPorts(portKind, number, devicePath);
  return std::make_unique<LinuxRawIOPorts>();
}

std::unique_ptr<FtdiDevice> PortFactory::MakeFtdiDevice(const std::string& deviceText, const PinMap& pins) {
  if (IsSimDevice(deviceText) && simulated) return simulated->MakeFtdiDevice(pins);
  auto dev = MakeLibFtdiDevice();
  if (!dev) SetSystemReasonText("this build has no USB library for FTDI devices (libftdi1)");
  return dev;
}

std::vector<FtdiDeviceInfo> PortFactory::ListFtdiDevices(const std::string& deviceText, std::string* error) {
  if (IsSimDevice(deviceText) && simulated) {
    FtdiDeviceInfo sim;
    sim.vendor = 0x0403;
    sim.product = 0x6001;
    sim.description = "simulated FT232R";
    sim.serial = "SIM";
    return {sim};
  }
  return ::ListFtdiDevices(error);
}

std::string FtdiDeviceListText(const std::vector<FtdiDeviceInfo>& devices, const std::string& error) {
  if (!error.empty()) return "FTDI devices cannot be listed: " + error;
  if (devices.empty()) return "No FTDI device is plugged in (or none may be opened by this user)";
  std::string text = "FTDI devices:";
  for (const FtdiDeviceInfo& d : devices) {
    char id[16];
    snprintf(id, sizeof id, "%04x:%04x", d.vendor & 0xFFFF, d.product & 0xFFFF);
    text += std::string("\n  ") + id;
    for (const std::string* part : {&d.manufacturer, &d.description})
      if (!part->empty()) text += " " + *part;
    if (!d.serial.empty()) text += ", serial " + d.serial;
  }
  return text;
}

std::unique_ptr<GpioChip> PortFactory::MakeGpioChip(const std::string& deviceText, const PinMap& pins,
                                                    GpioBias bias) {
  if (IsSimDevice(deviceText) && simulated) return simulated->MakeGpioChip(pins, bias);
  return MakeLinuxGpioChip();
}

std::unique_ptr<I2CAdapter> PortFactory::MakeI2CAdapter(const std::string& deviceText) {
  if (IsSimDevice(deviceText) && simulated) return simulated->MakeI2CAdapter();
  return MakeLinuxI2CAdapter();
}

std::unique_ptr<SpiDevice> PortFactory::MakeSpiDevice(const std::string& deviceText, const std::string& resetChip,
                                                      int resetLine) {
  if (IsSimDevice(deviceText) && simulated) return simulated->MakeSpiDevice(!resetChip.empty());
  return MakeLinuxSpiDevice(resetChip, resetLine);
}

UsbCalls& PortFactory::Ch341Usb(const std::string& deviceText) {
  if (IsSimDevice(deviceText) && simulated) return simulated->Ch341Usb();
  return RealUsbCalls();
}

PortFactory& GetPortFactory() {
  static PortFactory standard;
  return installed ? *installed : standard;
}

void SetPortFactory(PortFactory* factory) { installed = factory; }

std::string SerialDevicePath(int n) {
  if (portSettings) return portSettings->SerialDevice(n);
  return "/dev/ttyS" + std::to_string(n - 1);
}

std::string ParallelDevicePath(int n) {
  if (portSettings) return portSettings->ParallelDevice(n);
  return "/dev/parport" + std::to_string(n - 1);
}
