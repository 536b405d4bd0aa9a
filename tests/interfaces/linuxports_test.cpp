// The real Linux calls where the kernel lets a test make them: a missing
// device, a device that is no serial port, a pseudo-terminal without modem
// lines, a port already taken. Each failure keeps the result's message and
// adds the device and the system's reason on a second line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "app/e2app.h"
#include "base/errors.h"
#include "boards/businterface.h"
#include "ports/linuxparallelregisters.h"
#include "ports/linuxseriallines.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "base/systemreason.h"
#include "ui/headless/headlessgui.h"

namespace linuxports_test {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) path = ptsname(master);
  }
  ~PseudoTerminal() {
    if (master >= 0) close(master);
  }
  int master = -1;
  std::string path;
};

class LinuxPortsTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("korvane-linux-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    app.SetFileName((dir / "k.ini").string());
    app.SetAutoDetectPorts(false);
  }
  void TearDown() override {
    for (int t = 1; t <= 9; ++t) app.GetInterfaceObject(t)->ClosePort();
    SharedLpt().Close();
    SharedLptIO().Close();
    std::filesystem::remove_all(dir);
  }
  // What the user sees for a failed open.
  int OpenAs(int type, std::string* shown) {
    app.SelectInterface(type);
    int r = app.GetCurrentInterface()->OpenPort(1);
    *shown = Result(CodeOf(r), LastSystemReason()).WithReason(DescribeResult(r).text);
    return r;
  }

  HeadlessGui gui;
  e2App app{&gui};
  std::filesystem::path dir;
};

struct RealFailure {
  int type;
  const char* device;   // "PTY": a fresh pseudo-terminal; "NULL": a null device of the case's own
  const char* reason;
};

void PrintTo(const RealFailure& f, std::ostream* os) { *os << "type " << f.type << " on " << f.device; }

// A character device that is no port. A node of the test's own: the shared
// /dev/null may be locked by any other program on the machine.
std::string OwnNullDevice(const std::filesystem::path& dir) {
  std::string path = (dir / "null").string();
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return path;
  return "/dev/null";   // no right to make device nodes
}

class RealFailureTest : public LinuxPortsTest, public testing::WithParamInterface<RealFailure> {};

TEST_P(RealFailureTest, MessageThenDeviceAndReason) {
  const RealFailure& f = GetParam();
  PseudoTerminal pty;
  std::string device = f.device;
  if (device == "PTY") {
    ASSERT_FALSE(pty.path.empty());
    device = pty.path;
  } else if (device == "NULL") {
    device = OwnNullDevice(dir);
  }
  app.SetCOMDevice(1, device);
  app.SetLPTDevice(1, device);
  std::string shown;
  EXPECT_EQ(OpenAs(f.type, &shown), E2ERR_PORTNOTAVAILABLE);
  EXPECT_FALSE(app.GetCurrentInterface()->IsOpen());
  EXPECT_EQ(shown, "Communication port not available (-16)\n" + device + ": " + f.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Kernel, RealFailureTest,
    testing::Values(RealFailure{kSerixApi, "/dev/ttyKorvaneMissing", "No such file or directory"},
                    RealFailure{kJdmApi, "NULL", "Inappropriate ioctl for device"},
                    RealFailure{kSerixApi, "PTY", "Inappropriate ioctl for device"},   // TIOCMGET refused
                    RealFailure{kSerixIO, "/dev/ttyKorvaneMissing", "No such file or directory"},
                    RealFailure{kEasyI2CApi, "/dev/parportKorvaneMissing", "No such file or directory"},
                    RealFailure{kAvrIspApi, "NULL", "Inappropriate ioctl for device"},
                    RealFailure{kDt006IO, "/dev/parportKorvaneMissing", "No such file or directory"}),
    [](const testing::TestParamInfo<RealFailure>& info) {
      std::string device = info.param.device;
      std::string kind = device == "PTY" ? "Pty" : device == "NULL" ? "NullDevice" : "Missing";
      return "Type" + std::to_string(info.param.type) + kind + std::to_string(info.index);
    });

TEST_F(LinuxPortsTest, SecondOpenOfATakenPortIsBusy) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path.empty());
  LinuxSerialLines first, second;
  ASSERT_EQ(first.Open(pty.path), 0);
  ClearSystemReason();
  EXPECT_EQ(second.Open(pty.path), -EBUSY);
  EXPECT_EQ(LastSystemReason(), pty.path + ": Device or resource busy");
  first.Close();
  EXPECT_EQ(second.Open(pty.path), 0);   // free again once closed
}

TEST_F(LinuxPortsTest, SettingsOfTheTtyAreRestoredOnClose) {
  PseudoTerminal pty;
  ASSERT_FALSE(pty.path.empty());
  int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(fd, &before), 0);
  // A port left with flow control by another program.
  before.c_cflag |= CRTSCTS;
  before.c_iflag |= IXON | IXOFF;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
  ASSERT_EQ(tcgetattr(fd, &before), 0);
  LinuxSerialLines lines;
  ASSERT_EQ(lines.Open(pty.path), 0);
  termios during{};
  ASSERT_EQ(tcgetattr(fd, &during), 0);
  EXPECT_TRUE(during.c_cflag & CLOCAL);
  EXPECT_FALSE(during.c_lflag & ICANON);   // raw
  EXPECT_FALSE(during.c_cflag & CRTSCTS);  // no flow control of either kind
  EXPECT_FALSE(during.c_iflag & (IXON | IXOFF | IXANY));
  lines.Close();
  termios after{};
  ASSERT_EQ(tcgetattr(fd, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  close(fd);
}

TEST_F(LinuxPortsTest, ParallelDeviceThatIsNoPortIsRefused) {
  LinuxParallelRegisters lpt;
  EXPECT_EQ(lpt.Open("/dev/null"), -ENOTTY);
  EXPECT_EQ(lpt.ReadStatus(), -EBADF);   // never opened: no call reaches the kernel
}

}  // namespace linuxports_test
