#include "boards/i2cdevinterface.h"

#include "base/systemreason.h"
#include "ports/portfactory.h"
#include "ports/wait.h"

I2cDevInterface::~I2cDevInterface() { ClosePort(); }

int I2cDevInterface::OpenPort(int port) {
  if (portNumber != 0 && portNumber == port) return 0;
  ClosePort();
  ClearSystemReason();
  if (port < 1 || port > 4) return E2ERR_PORTNOTAVAILABLE;
  std::string device = PortSetting("I2CDevice");
  if (device.empty()) device = kDefaultDevice;
  if (std::string e = CheckDevice("I2CDevice", device, "/dev/i2c-1"); !e.empty()) return RefusePort(e);
  auto dev = GetPortFactory().MakeI2CAdapter(device);
  if (!dev) return E2ERR_PORTNOTAVAILABLE;
  if (int r = dev->Open(device); r != 0) {
    SetSystemReason(device, r);
    if (!dev->LastError().empty()) SetSystemReasonText(dev->LastError());
    return E2ERR_PORTNOTAVAILABLE;
  }
  adapter = std::move(dev);
  portNumber = port;
  return 0;
}

void I2cDevInterface::ClosePort() {
  if (adapter) adapter->Close();
  adapter.reset();
  portNumber = 0;
}

void I2cDevInterface::HoldMicroseconds(long us) {
  if (!adapter) {
    Wait::DelayMicroseconds(us);
    return;
  }
  if (us > 0) adapter->Idle(us);
}

void I2cDevInterface::HoldMilliseconds(long ms) { HoldMicroseconds(ms * 1000); }
