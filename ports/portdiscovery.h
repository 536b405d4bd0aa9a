// Port base addresses as Linux reports them: a UART's base from
// /sys/class/tty/ttyS<k>/port, a parallel port's range from the "parport<k>"
// line of /proc/ioports. COM<n> and LPT<n> are looked up through their device
// (setting COM<n>Device / LPT<n>Device): /dev/ttyS<k> and /dev/parport<k>.
#pragma once

#include <array>
#include <string>
#include <vector>

struct DetectedPorts {
  std::array<int, 4> serialBase{};
  std::array<int, 4> serialLength{};
  std::array<int, 4> parallelBase{};
  std::array<int, 4> parallelLength{};
};

// root: "/" normally; a test points it at a folder of its own.
DetectedPorts DetectSystemPorts(const std::string& root, const std::array<std::string, 4>& comDevices,
                                const std::array<std::string, 4>& lptDevices);

// The ports this machine has, as a person would pick them: serial ports
// (/dev/ttyS<k> only with a UART behind it, /dev/ttyUSB<k>, /dev/ttyACM<k>)
// and parallel ports (/dev/parport<k>), each kind in number order.
struct ListedPorts {
  std::vector<std::string> serial;
  std::vector<std::string> parallel;
};
ListedPorts ListSystemPorts(const std::string& root);
// The names of the /dev entries "<prefix><k>" under root, in the order of k.
std::vector<std::string> DevicesNamed(const std::string& root, const std::string& prefix);
// A serial device that is a USB adapter: found through sysfs, the tty's
// device link leading into the USB device that carries idVendor/idProduct.
struct UsbSerialAdapter {
  bool usb = false;
  std::string tty;       // "ttyUSB0"
  std::string vendor;    // "0403", lower-case hex as sysfs gives it
  std::string product;
  bool Ftdi() const { return usb && vendor == "0403"; }
};
// device: a COM<n>Device such as /dev/ttyUSB0 or a /dev/serial/by-id link.
UsbSerialAdapter FindUsbSerialAdapter(const std::string& root, const std::string& device);
// What the user should know about driving modem lines through the adapter;
// ftdiType is the FTDI interface type for the same board. Empty when the
// device is not a USB adapter.
std::string UsbSerialAdapterNote(const UsbSerialAdapter& adapter, const std::string& portName, const char* ftdiType);

// The root every PortInterface uses ("/" unless a test changes it).
const std::string& PortDiscoveryRoot();
void SetPortDiscoveryRoot(const std::string& root);
