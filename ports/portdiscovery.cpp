#include "ports/portdiscovery.h"

#include <cstdio>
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

int ReadUartBase(const std::string& root, int k) {
  std::ifstream in(Join(root, "/sys/class/tty/ttyS" + std::to_string(k) + "/port"));
  std::string text;
  if (!(in >> text)) return 0;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 0);
  if (end == text.c_str() || v <= 0 || v > 0xFFFF) return 0;
  return static_cast<int>(v);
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

}  // namespace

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
