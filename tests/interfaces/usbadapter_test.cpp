// A COM port whose device is a USB-serial adapter, found in a fake sysfs
// tree: the tty's device link leads into the USB device that holds
// idVendor. The program says once a run, before the first operation through
// the port, that modem-line toggling over USB is slow, and names the FTDI
// interface type when the adapter is an FTDI chip.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/e2app.h"
#include "boards/businterface.h"
#include "ports/portdiscovery.h"
#include "tests/interfaces/fakeports.h"
#include "ui/headless/headlessgui.h"

namespace usbadapter_test {

namespace fs = std::filesystem;

class UsbAdapter : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("korvane-usbtty-" + std::to_string(getpid()));
    fs::remove_all(dir);
    root = dir / "root";
    fs::create_directories(root / "dev/serial/by-id");
    // An FTDI cable: the tty under the USB serial port under the interface.
    Tty("ttyUSB0", "devices/pci0/usb1/1-1/1-1:1.0/ttyUSB0", "devices/pci0/usb1/1-1", "0403", "6001");
    // A CDC modem: the tty's device is the interface itself.
    Tty("ttyACM0", "devices/pci0/usb1/1-2/1-2:1.0", "devices/pci0/usb1/1-2", "2341", "0043");
    // A UART on the mainboard.
    Tty("ttyS0", "devices/platform/serial8250", "", "", "");
    fs::create_symlink("../../ttyUSB0", root / "dev/serial/by-id/usb-FTDI_cable-if00-port0");
    app.SetFileName((dir / "k.ini").string());
    app.SetAutoDetectPorts(false);
  }
  void TearDown() override {
    SetPortDiscoveryRoot("/");
    fs::remove_all(dir);
  }
  void Tty(const std::string& name, const std::string& device, const std::string& usb, const std::string& vendor,
           const std::string& product) {
    fs::create_directories(root / "sys" / device);
    fs::create_directories(root / "sys/class/tty" / name);
    fs::create_symlink("../../../" + device, root / "sys/class/tty" / name / "device");
    std::ofstream(root / "dev" / name).put('\n');
    if (usb.empty()) return;
    std::ofstream(root / "sys" / usb / "idVendor") << vendor << "\n";
    std::ofstream(root / "sys" / usb / "idProduct") << product << "\n";
  }
  int Notices(const std::string& part) const {
    int n = 0;
    for (const auto& s : gui.Texts()) n += s.kind == "notice" && s.text.find(part) != std::string::npos;
    return n;
  }

  fs::path dir, root;
  HeadlessGui gui;
  e2App app{&gui};
  FakeHardware hw;
  FakePortFactory factory{hw};
};

TEST_F(UsbAdapter, FoundThroughTheTtysDeviceLink) {
  const struct {
    const char* device;
    bool usb;
    const char* vendor;
    bool ftdi;
  } cases[] = {
      {"/dev/ttyUSB0", true, "0403", true},
      {"/dev/serial/by-id/usb-FTDI_cable-if00-port0", true, "0403", true},
      {"/dev/ttyACM0", true, "2341", false},
      {"/dev/ttyS0", false, "", false},
      {"/dev/ttyUSB7", false, "", false},   // not plugged in
      {"ttyUSB0", false, "", false},         // not a device path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const UsbSerialAdapter a = FindUsbSerialAdapter(root.string(), c.device);
    EXPECT_EQ(a.usb, c.usb);
    EXPECT_EQ(a.vendor, c.vendor);
    EXPECT_EQ(a.Ftdi(), c.ftdi);
    EXPECT_EQ(UsbSerialAdapterNote(a, "COM1", "FTDI-JDM").find("FTDI-JDM") != std::string::npos, c.ftdi);
    EXPECT_EQ(UsbSerialAdapterNote(a, "COM1", "FTDI-JDM").empty(), !c.usb);
  }
}

TEST_F(UsbAdapter, SaidOnceARunBeforeTheFirstOperation) {
  SetPortDiscoveryRoot(root.string());
  app.SetCOMDevice(1, "/dev/ttyUSB0");
  app.SetCOMDevice(2, "/dev/ttyACM0");
  app.SelectInterface(kJdmApi);
  app.SetPort(1);
  EXPECT_NE(app.UsbSerialAdapterText(kJdmApi, 1).find("FTDI-JDM"), std::string::npos);
  EXPECT_NE(app.UsbSerialAdapterText(kSerixApi, 1).find("FTDI-Serix"), std::string::npos);
  EXPECT_EQ(app.UsbSerialAdapterText(kSerixApi, 2).find("FTDI"), std::string::npos);
  EXPECT_NE(app.UsbSerialAdapterText(kSerixApi, 2).find("slow"), std::string::npos);
  EXPECT_EQ(app.UsbSerialAdapterText(kAvrIspApi, 1), "");   // not the modem-line path
  EXPECT_EQ(Notices("slow"), 0) << "said before anything runs on the port";

  BusIO* bus = app.GetBus(0);
  ASSERT_NE(bus, nullptr);
  app.OpenBusSession(bus);
  app.CloseBusSession();
  EXPECT_EQ(Notices("FTDI-JDM"), 1);
  app.OpenBusSession(bus);
  app.CloseBusSession();
  EXPECT_EQ(Notices("slow"), 1) << "once a run";
}

TEST_F(UsbAdapter, NothingSaidForAMainboardPort) {
  SetPortDiscoveryRoot(root.string());
  app.SetCOMDevice(1, "/dev/ttyS0");
  app.SelectInterface(kSerixApi);
  app.SetPort(1);
  app.OpenBusSession(app.GetBus(0));
  app.CloseBusSession();
  EXPECT_EQ(Notices("USB"), 0);
}

}  // namespace usbadapter_test
