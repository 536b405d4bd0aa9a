// Port access on the recording fake: register offsets, the claimed range,
// base addresses from settings and from the system, the shared parallel
// port objects, and how the serial port is opened and closed.
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/e2app.h"
#include "base/errors.h"
#include "boards/businterface.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "ports/portdiscovery.h"
#include "boards/portinterface.h"
#include "base/systemreason.h"
#include "tests/interfaces/fakeports.h"
#include "ui/headless/headlessgui.h"

namespace portaccess_test {

using Calls = std::vector<std::string>;

class PortAccessTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("korvane-ports-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    app.SetFileName((dir / "k.ini").string());
    app.SetAutoDetectPorts(false);
  }
  void TearDown() override {
    for (int t = 1; t <= 9; ++t) app.GetInterfaceObject(t)->ClosePort();
    SharedLpt().Close();
    SharedLptIO().Close();
    SetPortDiscoveryRoot("/");
    std::filesystem::remove_all(dir);
  }
  void WriteFile(const std::string& rel, const std::string& text) {
    auto p = dir / ("root" + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }

  HeadlessGui gui;
  e2App app{&gui};
  FakeHardware hw;
  FakePortFactory factory{hw};
  std::filesystem::path dir;
};

TEST_F(PortAccessTest, OffsetsOutsideTheRangeUseTheDefaultPorts) {
  PortInterface p;
  EXPECT_EQ(p.InPort(1), E2ERR_BOARDNOTFOUND);   // nothing claimed yet
  EXPECT_EQ(p.OutPortMask(1, 1), E2ERR_BOARDNOTFOUND);
  ASSERT_EQ(p.OpenParallelPort(1), 0);
  hw.log.clear();
  p.InPort(-1);
  p.InPort(8);
  p.OutPort(0x55, 0);
  EXPECT_EQ(p.GetLastOutput(), 0x55);
  p.OutPort(0x0A, 2);   // the control register is not the write port
  EXPECT_EQ(p.GetLastOutput(), 0x55);
  p.OutPort(0x11, 99);
  EXPECT_EQ(hw.log, (Calls{"inb 0x379", "inb 0x379", "outb 0x378 0x55", "outb 0x37A 0x0A", "outb 0x378 0x11"}));
  hw.log.clear();
  p.OutPortMask(0x02, 0);
  p.OutPortMask(0x02, 1);
  p.OutPortMask(0x02, 5);
  EXPECT_EQ(hw.log, (Calls{"outb 0x378 0x11", "outb 0x378 0x13", "outb 0x378 0x11"}));
  p.CloseParallelPort();
  EXPECT_EQ(p.InPort(1), E2ERR_BOARDNOTFOUND);
}

TEST_F(PortAccessTest, ClaimRefusals) {
  PortInterface p;
  EXPECT_EQ(p.ClaimPortRange(0x378, 8), E2ERR_PORTNOTAVAILABLE);   // no port open: nothing to claim with
  ASSERT_EQ(p.OpenSerialPort(2), 0);
  EXPECT_EQ(p.ClaimPortRange(0xFF, 8), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(p.ClaimPortRange(0x2F8, 0), E2ERR_PORTNOTAVAILABLE);
  // Past the 16-bit port space, where the last port would also overflow an
  // int: refused before the kernel is asked.
  const size_t asked = hw.log.size();
  EXPECT_EQ(p.ClaimPortRange(0xFFF9, 8), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(p.ClaimPortRange(INT_MAX, 8), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(hw.log.size(), asked);
  EXPECT_EQ(p.ClaimPortRange(0xFFF8, 8), 0);
  EXPECT_EQ(p.GetLastPort(), 0xFFFF);
  hw.claimError = EPERM;
  EXPECT_EQ(p.ClaimPortRange(0x2F8, 8), E2ERR_IOACCESSDENIED);
  EXPECT_EQ(p.GetRangeLength(), 0);
  EXPECT_EQ(p.InPort(6), E2ERR_BOARDNOTFOUND);
}

TEST_F(PortAccessTest, DirectIOWithoutTheRightGivesAccessDenied) {
  hw.claimError = EPERM;
  app.SelectInterface(kSerixIO);
  EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_IOACCESSDENIED);
  EXPECT_EQ(hw.log, (Calls{"open /dev/ttyS0", "ioperm 0x3F8 8", "close"}));
  // The parallel boards report every open failure as -16.
  app.SelectInterface(kAvrIspIO);
  EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
}

TEST_F(PortAccessTest, PortNumbersOutsideOneToFourAreRefused) {
  PortInterface p;
  for (int n : {0, 5, -1}) {
    EXPECT_EQ(p.OpenSerialPort(n), E2ERR_PORTNOTAVAILABLE);
    EXPECT_EQ(p.OpenParallelPort(n), E2ERR_PORTNOTAVAILABLE);
  }
  EXPECT_TRUE(hw.log.empty());
  // The ppdev path must not fall back on the port used before.
  EXPECT_EQ(SharedLpt().ReadStatus(5), E2ERR_BOARDNOTFOUND);
}

TEST_F(PortAccessTest, BaseAddressesFromTheSettings) {
  app.SetLPTPorts({0x278, 0, 0});   // only LPT1 given: the others keep their defaults
  PortInterface p;
  const int expected[] = {0x278, 0x278, 0x3BC};
  for (int n = 1; n <= 3; ++n) {
    hw.log.clear();
    ASSERT_EQ(p.OpenParallelPort(n), 0);
    std::string claim = "ioperm " + Hex(expected[n - 1], 3) + " 8";
    EXPECT_NE(std::find(hw.log.begin(), hw.log.end(), claim), hw.log.end()) << n;
  }
  EXPECT_EQ(p.OpenParallelPort(4), E2ERR_PORTNOTAVAILABLE);   // LPT4 has no address
  EXPECT_EQ(LastSystemReason(), "LPT4: no I/O base address (setting LPTPorts)");
}

TEST_F(PortAccessTest, BaseAddressesFromTheSystem) {
  WriteFile("/sys/class/tty/ttyS1/port", "0x2E8\n");
  WriteFile("/sys/class/tty/ttyS0/port", "0x0\n");
  WriteFile("/proc/ioports",
            "0000-0cf7 : PCI Bus 0000:00\n  0278-027a : parport0\n  03f8-03ff : serial\n"
            "  0000-0000 : parport1\n");
  SetPortDiscoveryRoot((dir / "root").string());
  app.SetAutoDetectPorts(true);
  app.SetLPTDevice(2, "/dev/parport1");
  PortInterface p;
  p.DetectPorts();
  EXPECT_EQ(p.GetSerialBase(1), 0x3F8);   // ttyS0 reports no UART: the setting stands
  EXPECT_EQ(p.GetSerialBase(2), 0x2E8);
  EXPECT_EQ(p.GetParallelBase(1), 0x278);
  EXPECT_EQ(p.GetParallelBase(2), 0x278);   // addresses hidden (0000-0000): the setting stands
  auto com = app.GetCOMPorts();
  EXPECT_EQ(com[1], 0x2E8);   // written back
  EXPECT_EQ(app.GetLPTPorts()[0], 0x278);
  hw.log.clear();
  ASSERT_EQ(p.OpenParallelPort(1), 0);
  EXPECT_EQ(hw.log[1], "ioperm 0x278 3");   // the range the kernel lists
}

TEST_F(PortAccessTest, DirectModeMovesTheSharedPortToTheNewNumber) {
  app.SelectInterface(kDt006IO);
  BusInterface* dt = app.GetCurrentInterface();
  ASSERT_EQ(dt->OpenPort(1), 0);
  dt->ClosePort();
  EXPECT_EQ(SharedLptIO().CurrentPort(), 0);
  hw.log.clear();
  app.SelectInterface(kAvrIspIO);
  ASSERT_EQ(app.GetCurrentInterface()->OpenPort(2), 0);
  EXPECT_EQ(hw.log[0], "open /dev/parport1");
  EXPECT_EQ(hw.log[1], "ioperm 0x278 8");
  EXPECT_EQ(SharedLptIO().CurrentPort(), 2);
}

TEST_F(PortAccessTest, PortThatFailedIsTriedAgain) {
  hw.openError = EBUSY;
  app.SelectInterface(kEasyI2CIO);
  BusInterface* b = app.GetCurrentInterface();
  EXPECT_EQ(b->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
  hw.openError = 0;   // the other program let go of the port
  EXPECT_EQ(b->OpenPort(1), 0);
}

TEST_F(PortAccessTest, PpdevControlKeepsTheLowFourBits) {
  ASSERT_EQ(SharedLpt().WriteControl(0xF5, 1), 0);
  EXPECT_EQ(SharedLpt().LastControl(), 0x05);
  EXPECT_EQ(hw.log.back(), "PPWCONTROL 0x05");
  SharedLpt().WriteControlMask(0x0A, 2);
  EXPECT_EQ(hw.log.back(), "PPWCONTROL 0x0F");
}

TEST_F(PortAccessTest, PpdevFailuresGiveTheirCodes) {
  // A failed status read is a port that is not available; a failed write,
  // or a device that cannot be opened at all, a board that is not found.
  hw.statusError = EIO;
  EXPECT_EQ(SharedLpt().ReadStatus(1), E2ERR_PORTNOTAVAILABLE);
  hw.statusError = 0;
  hw.dataWriteError = EIO;
  EXPECT_EQ(SharedLpt().WriteData(0x12, 1), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(SharedLpt().WriteControl(0x03, 1), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(SharedLpt().WriteDataMask(0x01, 1), E2ERR_BOARDNOTFOUND);
  hw.dataWriteError = 0;
  SharedLpt().Close();
  hw.openError = ENOENT;
  EXPECT_EQ(SharedLpt().ReadStatus(1), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(SharedLpt().WriteData(0x12, 1), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(SharedLpt().WriteControl(0x03, 1), E2ERR_BOARDNOTFOUND);
  hw.openError = 0;
  // Every board's open turns a failed first status read into -16.
  for (int type : {kEasyI2CApi, kAvrIspApi, kDt006Api}) {
    app.SelectInterface(type);
    hw.statusError = EIO;
    EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE) << type;
    EXPECT_FALSE(app.GetCurrentInterface()->IsOpen()) << type;
    hw.statusError = 0;
  }
}

TEST_F(PortAccessTest, SerialOpenStartsFromReleasedLinesAndCloses) {
  hw.modemOut = kLineRts | kLineDtr;   // the kernel raises both when a tty opens
  app.SelectInterface(kSerixApi);
  BusInterface* b = app.GetCurrentInterface();
  ASSERT_EQ(b->OpenPort(1), 0);
  EXPECT_EQ(hw.log, (Calls{"open /dev/ttyS0", "TIOCMGET", "line 9600 8N1", "TIOCMBIC RTS|DTR", "TIOCCBRK"}));
  hw.log.clear();
  EXPECT_EQ(b->OpenPort(1), 0);   // already open: the port is not touched
  EXPECT_TRUE(hw.log.empty());
  b->ClosePort();
  EXPECT_EQ(hw.log, (Calls{"close"}));   // lines already low: nothing to release
  hw.log.clear();
  b->ClosePort();
  EXPECT_TRUE(hw.log.empty());
}

TEST_F(PortAccessTest, TryPortOnASecondPortReopensTheFirst) {
  app.SelectInterface(kSerixApi);
  BusInterface* b = app.GetCurrentInterface();
  ASSERT_EQ(b->OpenPort(1), 0);
  app.SetCOMDevice(2, "/dev/ttyUSB0");
  hw.log.clear();
  EXPECT_EQ(b->TryPort(2), 0);
  EXPECT_EQ(b->GetPortNumber(), 1);
  EXPECT_EQ(hw.log, (Calls{"close", "open /dev/ttyUSB0", "TIOCMGET", "line 9600 8N1", "TIOCCBRK", "close",
                           "open /dev/ttyS0", "TIOCMGET", "line 9600 8N1", "TIOCCBRK"}));
}

TEST_F(PortAccessTest, ALineSetTwiceCostsOneCallUnlessTheCallFailed) {
  app.SelectInterface(kSerixApi);
  BusInterface* b = app.GetCurrentInterface();
  ASSERT_EQ(b->OpenPort(1), 0);
  hw.log.clear();
  b->SetClockLine(1);
  b->SetClockLine(1);
  EXPECT_EQ(hw.log, (Calls{"TIOCMBIS RTS"}));
  hw.log.clear();
  hw.modemSetError = EIO;   // an adapter that drops a request
  b->SetDataLine(1);
  hw.modemSetError = 0;
  b->SetDataLine(1);   // the shadow no longer claims to know DTR
  EXPECT_EQ(hw.log, (Calls{"TIOCMBIS DTR", "TIOCMBIS DTR"}));
}

// Opening another port closes the first; when the new one fails the
// interface is closed, not left claiming the old port.
TEST_F(PortAccessTest, OpenOnAnotherPortThatFailsLeavesTheInterfaceClosed) {
  for (int type : {kSerixApi, kSerixIO, kEasyI2CApi, kAvrIspIO}) {
    app.SelectInterface(type);
    BusInterface* b = app.GetCurrentInterface();
    ASSERT_EQ(b->OpenPort(1), 0) << type;
    hw.openError = ENOENT;
    EXPECT_EQ(b->OpenPort(2), E2ERR_PORTNOTAVAILABLE) << type;
    EXPECT_FALSE(b->IsOpen()) << type;
    EXPECT_EQ(b->ReadDataLine(), E2ERR_BOARDNOTFOUND) << type;
    hw.openError = 0;
  }
}

}  // namespace portaccess_test
