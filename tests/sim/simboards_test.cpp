// Every board's own hardware test on its simulated board, and on the wrong one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>

#include "base/errors.h"
#include "boards/businterface.h"
#include "base/systemreason.h"
#include "sim/simbench.h"
#include "tests/harness/sigrok.h"
#include "tests/sim/simfixture.h"
#include "tests/harness/params.h"

namespace simboards_test {

class SimBoardsTest : public SimFixture, public testing::WithParamInterface<int> {};

TEST_P(SimBoardsTest, HardwareTestPassesOnItsBoard) {
  const int type = GetParam();
  app.SelectInterface(type);
  EXPECT_EQ(app.TestInterface(1, false).Value(), 0) << LastSystemReason();
  EXPECT_EQ(app.TestInterface(1, true).Value(), 0);
  // The test leaves the port as it found it: closed, the board detached.
  EXPECT_FALSE(app.GetCurrentInterface()->IsOpen());
  EXPECT_EQ(SimBench::Instance().Find(InterfaceTypeToPortKind(type), 1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SimBoardsTest, testing::Range(1, 10),
                         [](const testing::TestParamInfo<int>& i) {
                           std::string s = InterfaceTypeToName(i.param);
                           for (char& c : s)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });

struct WrongBoard {
  int type;
  const char* device;   // what is really on the port
};

std::string Label(const WrongBoard& b) { return InterfaceTypeToName(b.type) + std::string(" on ") + b.device; }
void PrintTo(const WrongBoard& b, std::ostream* os) { *os << Label(b); }

class WrongBoardTest : public SimFixture, public testing::WithParamInterface<WrongBoard> {};

TEST_P(WrongBoardTest, HardwareTestFails) {
  const WrongBoard& w = GetParam();
  if (InterfaceTypeToPortKind(w.type) == kSerialPort)
    app.SetCOMDevice(1, w.device);
  else
    app.SetLPTDevice(1, w.device);
  app.SelectInterface(w.type);
  EXPECT_EQ(app.TestInterface(1, false).Code(), E2ERR_PORTNOTAVAILABLE);
  // The port itself opens: only the board is wrong.
  EXPECT_EQ(app.TestInterface(1, true).Value(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mismatches, WrongBoardTest,
    testing::Values(WrongBoard{kSerixApi, "sim:none"}, WrongBoard{kSerixIO, "sim:none"},
                    WrongBoard{kJdmApi, "sim:AvrISP-API"}, WrongBoard{kAvrIspApi, "sim:EasyI2C-API"},
                    WrongBoard{kAvrIspIO, "sim:DT-006-API"}, WrongBoard{kEasyI2CApi, "sim:AvrISP-API"},
                    WrongBoard{kEasyI2CIO, "sim:none"}, WrongBoard{kEasyI2CApi, "sim:DT-006-I/O"}),
    harness::ByLabel());

TEST_F(SimFixture, UnknownSimulatedBoardIsRefusedWithItsSetting) {
  app.SetLPTDevice(1, "sim:Parallax");
  app.SelectInterface(kAvrIspApi);
  EXPECT_EQ(app.GetCurrentInterface()->OpenPort(1), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(LastSystemReason(), "LPT1Device=sim:Parallax: no simulated board of that name");
}

// sigrok-cli exits 0 even when it cannot use a channel, so its stderr is checked too.
struct ShellRun {
  int status;
  std::string out, err;
};

ShellRun Shell(const std::string& command, const std::string& dir) {
  std::string out = dir + "/out.txt", err = dir + "/err.txt";
  int status = std::system((command + " >" + out + " 2>" + err).c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  return {status, slurp(out), slurp(err)};
}

using harness::HaveSigrok;

TEST_F(SimFixture, TraceOfEveryBoardTestOpensInSigrok) {
  if (!HaveSigrok()) GTEST_SKIP() << "sigrok-cli is not installed";
  for (int type = 1; type <= 9; ++type) {
    std::string trace = dir + "/trace" + std::to_string(type) + ".vcd";
    app.SetSimTraceFile(trace);
    app.SetSimChip("LOOPBACK");
    app.SelectInterface(type);
    ASSERT_EQ(app.TestInterface(1, false).Value(), 0) << type;
    if (type == kDt006Api || type == kDt006IO) {
      // Its test touches nothing: run a few clocks to have a trace.
      BusInterface* b = app.GetCurrentInterface();
      ASSERT_EQ(b->OpenPort(1), 0);
      for (int i = 0; i < 4; ++i) b->SetClockLine(i & 1);
      b->ClosePort();
    }
    ShellRun show = Shell("sigrok-cli -I vcd -i " + trace + " --show", dir);
    EXPECT_EQ(show.status, 0) << type;
    EXPECT_EQ(show.err, "") << type;
    for (const char* channel : {"clk", "dout", "din", "rst", "pwr"})
      EXPECT_NE(show.out.find(std::string("- ") + channel + ": logic"), std::string::npos) << type << channel;
    ShellRun decode = Shell("sigrok-cli -I vcd -i " + trace + " -P i2c:scl=clk:sda=din", dir);
    EXPECT_EQ(decode.status, 0) << type;
    EXPECT_EQ(decode.err, "") << type;
  }
}

}  // namespace simboards_test
