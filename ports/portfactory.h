// Where the port classes get their OS port seam objects. The default factory
// gives the Linux implementations, or the simulated programmer for a device
// named "sim" (also "sim:<interface word>", which attaches the board of that
// interface type whatever type is selected, e.g. "sim:EasyI2C-API"; "sim:none"
// is a port with nothing on it). A test installs its own factory.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ports/busadapter.h"
#include "ports/usbcalls.h"
#include "ports/ftdidevice.h"
#include "ports/ftdipins.h"
#include "ports/gpiochip.h"
#include "ports/parallelregisters.h"
#include "ports/rawioports.h"
#include "ports/seriallines.h"

// What the ports take from the settings. The application installs its
// settings store here; without one the defaults hold.
class PortSettings {
 public:
  virtual ~PortSettings() = default;
  // COM<n>Device / LPT<n>Device, n 1..4.
  virtual std::string SerialDevice(int n) = 0;
  virtual std::string ParallelDevice(int n) = 0;
  // COMPorts / LPTPorts and AutoDetectPorts.
  virtual std::array<int, 4> SerialAddresses() = 0;
  virtual std::array<int, 3> ParallelAddresses() = 0;
  virtual bool AutoDetectPorts() = 0;
  // The addresses found on this machine, kept for the next run.
  virtual void StoreAddresses(const std::array<int, 4>& serial, const std::array<int, 3>& parallel) = 0;
  // Any other key as stored (the USB and GPIO programmers' own), empty when absent.
  virtual std::string Value(const char* key) = 0;
};

// The simulated programmer plugs in here: it makes the seam objects of a
// port whose device is "sim" or "sim:<word>".
class SimulatedPorts {
 public:
  virtual ~SimulatedPorts() = default;
  virtual std::unique_ptr<SerialLines> MakeSerialLines(int comNumber) = 0;
  virtual std::unique_ptr<ParallelRegisters> MakeParallelRegisters(int lptNumber) = 0;
  virtual std::unique_ptr<RawIOPorts> MakeRawIOPorts(int portKind, int number,
                                                     const std::string& devicePath) = 0;
  virtual std::unique_ptr<FtdiDevice> MakeFtdiDevice(const PinMap& pins) = 0;
  // A simulated GPIO chip with the socket on the lines of the pin map.
  virtual std::unique_ptr<GpioChip> MakeGpioChip(const PinMap& pins, GpioBias bias) = 0;
  // A simulated I2C bus with the socket on it, and a simulated SPI device
  // (its reset pin wired to the chip's reset when hasResetPin, else its
  // chip select).
  virtual std::unique_ptr<I2CAdapter> MakeI2CAdapter() = 0;
  virtual std::unique_ptr<SpiDevice> MakeSpiDevice(bool hasResetPin) = 0;
  // The simulated USB bus with a CH341A on it.
  virtual UsbCalls& Ch341Usb() = 0;
};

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
  // The FTDI devices plugged in (for "sim", the simulated one); the reason
  // in *error when the USB library could not be asked.
  virtual std::vector<FtdiDeviceInfo> ListFtdiDevices(const std::string& deviceText, std::string* error);
  // The GPIO chip of the GPIODevice setting; "sim" wires a simulated chip
  // to the socket after the pin map.
  virtual std::unique_ptr<GpioChip> MakeGpioChip(const std::string& deviceText, const PinMap& pins, GpioBias bias);
  // The kernel's I2C adapter (I2CDevice) and SPI device (SPIDevice), the
  // latter with the reset line on a GPIO chip's line (resetChip empty:
  // none); "sim" gives the simulated ones.
  virtual std::unique_ptr<I2CAdapter> MakeI2CAdapter(const std::string& deviceText);
  virtual std::unique_ptr<SpiDevice> MakeSpiDevice(const std::string& deviceText, const std::string& resetChip,
                                                   int resetLine);
  // The libusb calls for the CH341A of the CH341Device setting: the real
  // library, or for "sim" the simulated bus with a CH341A on it.
  virtual UsbCalls& Ch341Usb(const std::string& deviceText);
};

// "0403:6001 FTDI FT232R USB UART, serial A1B2C3", one device a line, for Probe.
std::string FtdiDeviceListText(const std::vector<FtdiDeviceInfo>& devices, const std::string& error);

PortFactory& GetPortFactory();
// Null restores the default. The factory is not owned.
void SetPortFactory(PortFactory* factory);

// Not owned; null: the defaults (and no simulated programmer).
void SetPortSettings(PortSettings* settings);
PortSettings* GetPortSettings();
// A key of the installed settings as stored, empty when none are installed.
std::string PortSetting(const char* key);
// The port is not available (-16), and the reason goes on the notice's second line.
int RefusePort(const std::string& why);
void SetSimulatedPorts(SimulatedPorts* sim);

bool IsSimDevice(const std::string& devicePath);

// The device of COM<n> / LPT<n> from the settings (defaults /dev/ttyS<n-1>,
// /dev/parport<n-1>); the defaults when no settings are installed.
std::string SerialDevicePath(int n);
std::string ParallelDevicePath(int n);
