// The ports a machine offers, read from a fake /dev and /sys tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ports/portdiscovery.h"

namespace portlist_test {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class PortList : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-ports-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    fs::create_directories(root + "/dev");
  }
  void TearDown() override { fs::remove_all(root); }
  void Node(const std::string& name) { std::ofstream(root + "/dev/" + name) << ""; }
  // A ttyS slot as the kernel shows it: its UART type and base address.
  void Uart(const std::string& name, const char* type, const char* port) {
    Node(name);
    const std::string sys = root + "/sys/class/tty/" + name;
    fs::create_directories(sys);
    if (type) std::ofstream(sys + "/type") << type << "\n";
    if (port) std::ofstream(sys + "/port") << port << "\n";
  }
  std::string root;
};

TEST_F(PortList, ListsTtySWithAUartAndEveryUsbAndParallelPortInNumberOrder) {
  struct Slot {
    const char* name;
    const char* type;
    const char* port;
  };
  const Slot slots[] = {
      {"ttyS0", "4", "0x3F8"},   // a 16550A at its usual address
      {"ttyS1", "0", "0x0"},     // an empty slot
      {"ttyS2", "0", "0x3E8"},   // an address the kernel knows, type not probed
      {"ttyS3", nullptr, nullptr},  // nothing in /sys to say there is a UART
      {"ttyS10", "4", "0"},      // a UART on a card without an I/O address
      {"ttyS4", "0", "garbage"},
  };
  for (const Slot& s : slots) Uart(s.name, s.type, s.port);
  for (const char* n : {"ttyUSB1", "ttyUSB0", "ttyACM0", "parport1", "parport0", "tty0", "ttyUSBx", "lp0"})
    Node(n);
  fs::create_directories(root + "/dev/ttyUSB9");  // a folder is no port

  const ListedPorts ports = ListSystemPorts(root);
  EXPECT_EQ(ports.serial,
            (Strings{"/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"}));
  EXPECT_EQ(ports.parallel, (Strings{"/dev/parport0", "/dev/parport1"}));
}

TEST_F(PortList, AMachineWithoutPortsListsNone) {
  Uart("ttyS0", "0", "0");
  const ListedPorts ports = ListSystemPorts(root);
  EXPECT_TRUE(ports.serial.empty());
  EXPECT_TRUE(ports.parallel.empty());
  EXPECT_TRUE(ListSystemPorts(root + "/missing").serial.empty());
}

}  // namespace portlist_test
