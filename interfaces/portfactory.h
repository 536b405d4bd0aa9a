// Where the port classes get their OS port seam objects. The default factory
// gives the Linux implementations, or the simulated programmer for a device
// named "sim" (also "sim:<interface word>", which attaches the board of that
// interface type whatever type is selected, e.g. "sim:EasyI2C-API"; "sim:none"
// is a port with nothing on it). A test installs its own factory.
#pragma once

#include <memory>
#include <string>

#include "interfaces/ftdidevice.h"
#include "interfaces/ftdipins.h"
#include "interfaces/parallelregisters.h"
#include "interfaces/rawioports.h"
#include "interfaces/seriallines.h"

class PortFactory {
 public:
  virtual ~PortFactory() = default;
  // comNumber / lptNumber 1..4; devicePath from the COM<n>Device / LPT<n>Device setting.
  virtual std::unique_ptr<SerialLines> MakeSerialLines(int comNumber, const std::string& devicePath);
  virtual std::unique_ptr<ParallelRegisters> MakeParallelRegisters(int lptNumber,
                                                                   const std::string& devicePath);
  // Register access to the UART (portKind 0) or parallel port (1) number n,
  // whose device is devicePath.
  virtual std::unique_ptr<RawIOPorts> MakeRawIOPorts(int portKind, int number,
                                                     const std::string& devicePath);
  // The FTDI device of the FTDIDevice setting; "sim" wires a simulated
  // FTDI chip to the socket after the pin map. Null when this build has no
  // USB library (the reason in LastSystemReason).
  virtual std::unique_ptr<FtdiDevice> MakeFtdiDevice(const std::string& deviceText, const PinMap& pins);
};

PortFactory& GetPortFactory();
// Null restores the default. The factory is not owned.
void SetPortFactory(PortFactory* factory);

bool IsSimDevice(const std::string& devicePath);

// The device of COM<n> / LPT<n> from the settings (defaults /dev/ttyS<n-1>,
// /dev/parport<n-1>); the defaults when there is no application.
std::string SerialDevicePath(int n);
std::string ParallelDevicePath(int n);
