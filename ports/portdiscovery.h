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

// The root every PortInterface uses ("/" unless a test changes it).
const std::string& PortDiscoveryRoot();
void SetPortDiscoveryRoot(const std::string& root);
