#include "ports/portdiscovery.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string& Root() {
  static std::string root = "/";
  return root;
}

std::string Join(const std::string& root, const std::string& path) {
  if (root.empty() || root == "/") return path;
  return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

// The k of "/dev/<prefix><k>", or -1.
int DeviceIndex(const std::string& device, const std::string& prefix) {
  std::string full = "/dev/" + prefix;
  if (device.compare(0, full.size(), full) != 0 || device.size() == full.size()) return -1;
  int k = 0;
  for (size_t i = full.size(); i < device.size(); ++i) {
    if (device[i] < '0' || device[i] > '9' || k > 1000) return -1;
    k = k * 10 + (device[i] - '0');
  }
  return k;
}

long ReadSysNumber(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text)) return 0;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 0);
  return end == text.c_str() || v < 0 ? 0 : v;
}

int ReadUartBase(const std::string& root, int k) {
  const long v = ReadSysNumber(Join(root, "/sys/class/tty/ttyS" + std::to_string(k) + "/port"));
  return v > 0xFFFF ? 0 : static_cast<int>(v);
}

// "  0378-037a : parport0" -> base and length of parport<k>.
bool ReadParportRange(const std::string& root, int k, int& base, int& length) {
  std::ifstream in(Join(root, "/proc/ioports"));
  std::string line, want = "parport" + std::to_string(k);
  while (std::getline(in, line)) {
    size_t colon = line.find(" : ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(colon + 3);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    if (name != want) continue;
    unsigned first = 0, last = 0;
    // Without the right to see addresses the kernel lists them as 0000-0000.
    if (sscanf(line.c_str(), " %x-%x", &first, &last) != 2 || first == 0 || last < first || first > 0xFFFF)
      continue;
    base = static_cast<int>(first);
    length = static_cast<int>(last - first + 1);
    return true;
  }
  return false;
}


// A ttyS node exists for every possible UART slot; the kernel says
// "type 0" (unknown) and base 0 for the slots where none answered.
bool HasUart(const std::string& root, const std::string& name) {
  const std::string sys = Join(root, "/sys/class/tty/" + name);
  return ReadSysNumber(sys + "/type") != 0 || ReadSysNumber(sys + "/port") != 0;
}


// The path a link leads to, or empty.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// A sysfs attribute's first word: "0403".
std::string Attribute(const std::string& path) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word) || word.size() > 8) return {};
  for (char c : word)
    if (!isxdigit(static_cast<unsigned char>(c))) return {};
  return word;
}

}  // namespace

std::vector<std::string> DevicesNamed(const std::string& root, const std::string& prefix) {
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Join(root, "/dev"), ec)) {
    const std::string name = entry.path().filename().string();
    const int k = DeviceIndex("/dev/" + name, prefix);
    if (k < 0 || entry.is_directory(ec)) continue;
    found.emplace_back(k, name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& f : found) names.push_back(f.second);
  return names;
}

UsbSerialAdapter FindUsbSerialAdapter(const std::string& root, const std::string& device) {
  UsbSerialAdapter a;
  if (device.rfind("/dev/", 0) != 0) return a;
  // A /dev/serial/by-id link names the tty it leads to.
  std::string target = RealPath(Join(root, device));
  if (target.empty()) target = device;
  std::string name = target.substr(target.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return a;
  a.tty = name;
  const std::string sys = RealPath(Join(root, "/sys"));
  std::string dir = RealPath(Join(root, "/sys/class/tty/" + name + "/device"));
  if (sys.empty() || dir.empty()) return a;
  // Up from the tty's device (a USB serial port or interface) to the USB
  // device; never out of sysfs.
  for (int up = 0; up < 4 && dir.size() > sys.size() && dir.rfind(sys + "/", 0) == 0; ++up) {
    const std::string vendor = Attribute(dir + "/idVendor");
    if (!vendor.empty()) {
      a.usb = true;
      a.vendor = vendor;
      a.product = Attribute(dir + "/idProduct");
      return a;
    }
    dir = dir.substr(0, dir.rfind('/'));
  }
  return a;
}

std::string UsbSerialAdapterNote(const UsbSerialAdapter& adapter, const std::string& portName, const char* ftdiType) {
  if (!adapter.usb) return {};
  std::string text = portName + " is a USB-serial adapter (" + adapter.tty + ", " + adapter.vendor +
                     (adapter.product.empty() ? "" : ":" + adapter.product) +
                     "): every change of a modem line is a USB request, so operations through it are slow.";
  if (adapter.Ftdi() && ftdiType != nullptr)
    text += std::string(" The adapter is an FTDI chip: the interface type ") + ftdiType +
            " drives the same board in bit-bang mode, many line changes in one transfer.";
  return text;
}

ListedPorts ListSystemPorts(const std::string& root) {
  ListedPorts ports;
  for (const std::string& name : DevicesNamed(root, "ttyS"))
    if (HasUart(root, name)) ports.serial.push_back("/dev/" + name);
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : DevicesNamed(root, prefix)) ports.serial.push_back("/dev/" + name);
  for (const std::string& name : DevicesNamed(root, "parport")) ports.parallel.push_back("/dev/" + name);
  return ports;
}

DetectedPorts DetectSystemPorts(const std::string& root, const std::array<std::string, 4>& comDevices,
                                const std::array<std::string, 4>& lptDevices) {
  DetectedPorts found;
  for (int n = 0; n < 4; ++n) {
    int k = DeviceIndex(comDevices[n], "ttyS");
    if (k >= 0 && (found.serialBase[n] = ReadUartBase(root, k)) > 0) found.serialLength[n] = 8;
    k = DeviceIndex(lptDevices[n], "parport");
    int base = 0, length = 0;
    if (k >= 0 && ReadParportRange(root, k, base, length)) {
      found.parallelBase[n] = base;
      found.parallelLength[n] = length < 3 ? 3 : length;
    }
  }
  return found;
}

const std::string& PortDiscoveryRoot() { return Root(); }
void SetPortDiscoveryRoot(const std::string& root) { Root() = root.empty() ? "/" : root; }
