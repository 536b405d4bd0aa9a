// The application's hardware holdings: interface selection, port, bus
// sessions in their fixed order, busy broadcast, progress and abort.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "ports/portdiscovery.h"
#include "bus/busio.h"
#include "base/errors.h"
#include "boards/businterface.h"
#include "boards/lptextinterface.h"
#include "ui/headless/headlessgui.h"

namespace holdings_test {

using Log = std::vector<std::string>;

class RecordingInterface : public BusInterface {
 public:
  explicit RecordingInterface(Log& log, int openResult = 0, int powerResult = 0)
      : log(log), openResult(openResult), powerResult(powerResult) {}
  int OpenPort(int port) override {
    log.push_back("OpenPort " + std::to_string(port));
    if (openResult == 0) portNumber = port;
    return openResult;
  }
  void ClosePort() override {
    log.push_back("ClosePort");
    portNumber = 0;
  }
  int SetTargetPower(int on) override {
    log.push_back("Power " + std::to_string(on));
    return powerResult;
  }
  void HoldMilliseconds(long ms) override { log.push_back("Hold " + std::to_string(ms)); }
  void SetDataLine(int) override {}
  void SetClockLine(int) override {}
  int ReadDataLine() override { return 1; }
  int ReadClockLine() override { return 1; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 1; }
  int ClockDataLow() override { return 0; }

 private:
  Log& log;
  int openResult, powerResult;
};

class RecordingBus : public BusIO {
 public:
  RecordingBus(Log& log, const char* name) : log(log), name(name) {}
  Result OpenBus(int port) override {
    log.push_back(name + " OpenBus");
    return BusIO::OpenBus(port);
  }
  int CloseBus() override {
    log.push_back(name + " CloseBus");
    return BusIO::CloseBus();
  }
  int ResetBus() override {
    log.push_back(name + " ResetBus");
    return 0;
  }
  int ReadBlock(int, uint8_t*, int length) override { return length; }
  int WriteBlock(int, const uint8_t*, int length) override { return length; }

 private:
  Log& log;
  std::string name;
};

class ProgressRecorder : public WindowCommandSink {
 public:
  void WindowCommand(int id, int value) override { commands.emplace_back(id, value); }
  std::vector<int> Values(int id) const {
    std::vector<int> v;
    for (auto [i, val] : commands)
      if (i == id) v.push_back(val);
    return v;
  }
  std::vector<std::pair<int, int>> commands;
};

class HoldingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("korvane-holdings-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    app.SetFileName((dir / "k.ini").string());
    app.SetPowerUpDelay(1);
    auto iface = std::make_unique<RecordingInterface>(log);
    app.InstallInterface(kSerixApi, std::move(iface));
    app.SelectInterface(kSerixApi);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  HeadlessGui gui;
  Log log;
  // Engines outlive the application, which closes its current bus on exit.
  RecordingBus first{log, "A"}, second{log, "B"};
  e2App app{&gui};
  std::filesystem::path dir;
};

TEST_F(HoldingsTest, PortKeepsPreviousValueForZeroOrNegative) {
  EXPECT_EQ(app.GetPort(), 3);  // nothing set yet
  app.SetPort(2);
  app.SetPort(0);
  app.SetPort(-1);
  EXPECT_EQ(app.GetPort(), 2);
}

TEST_F(HoldingsTest, StartupWithoutPortNumberKeepsPortThree) {
  // On a machine without ports; one that has some starts on one of them.
  std::filesystem::create_directories(dir / "root" / "dev");
  SetPortDiscoveryRoot((dir / "root").string());
  setenv("KORVANE_SETTINGS", (dir / "start.ini").c_str(), 1);
  app.ApplyStartupSettings((dir / "korvane").string());
  unsetenv("KORVANE_SETTINGS");
  SetPortDiscoveryRoot("/");
  EXPECT_EQ(app.GetPort(), 3);
  EXPECT_EQ(app.GetInterfaceType(), kSerixApi);
}

TEST_F(HoldingsTest, SelectInterfaceOutsideTableChoosesSerix) {
  for (int type : {0, static_cast<int>(kInterfaceTerminator), -3, 99}) {
    app.SelectInterface(kJdmApi);
    app.SelectInterface(type);
    EXPECT_EQ(app.GetInterfaceType(), kSerixApi) << type;
    EXPECT_EQ(app.GetCurrentInterface(), app.GetInterfaceObject(kSerixApi));
  }
}

TEST_F(HoldingsTest, SelectInterfaceHandsObjectToEveryEngine) {
  app.SelectInterface(kDt006IO);
  for (int i = 0; i < kBusCount; ++i)
    if (BusIO* bus = app.GetBus(i)) {
      EXPECT_EQ(bus->GetInterface(), app.GetInterfaceObject(kDt006IO)) << i;
    }
}

TEST_F(HoldingsTest, SelectionPreparesTheJdmDelayAndTheParallelAccessMode) {
  app.SelectInterface(kJdmApi);
  EXPECT_EQ(app.GetCurrentInterface()->GetCommandDelay(), 4000);
  app.SetJDMCmd2CmdDelay(250);
  app.SelectInterface(kJdmApi);
  EXPECT_EQ(app.GetCurrentInterface()->GetCommandDelay(), 250);
  EXPECT_EQ(app.GetInterfaceObject(kSerixIO)->GetCommandDelay(), 0);

  // Each parallel type gets its access path and starts closed, whatever it did before.
  app.SetLPTDevice(1, "sim");
  for (int type : {kEasyI2CApi, kEasyI2CIO, kAvrIspApi, kAvrIspIO, kDt006Api, kDt006IO}) {
    auto* board = dynamic_cast<LptExtInterface*>(app.GetInterfaceObject(type));
    ASSERT_NE(board, nullptr) << type;
    app.SelectInterface(type);
    ASSERT_EQ(board->OpenPort(1), 0) << type;
    board->SetAccessMode(type % 2 == 0 ? kLptApi : kLptDirectIO);
    app.SelectInterface(type);
    EXPECT_EQ(app.GetCurrentInterface(), board) << type;
    EXPECT_EQ(board->GetAccessMode(), type % 2 == 0 ? kLptDirectIO : kLptApi) << type;
    EXPECT_FALSE(board->IsOpen()) << type;
  }
}

TEST_F(HoldingsTest, BusSessionRunsInFixedOrderAndClosesPreviousEngine) {
  first.SetInterface(app.GetCurrentInterface());
  second.SetInterface(app.GetCurrentInterface());
  app.SetPort(2);

  ASSERT_EQ(app.OpenBusSession(&first).Value(), 0);
  ASSERT_EQ(app.OpenBusSession(&second).Value(), 0);
  ASSERT_EQ(app.CloseBusSession().Value(), 0);

  Log expected = {"A OpenBus",  "OpenPort 2", "Power 1", "Hold 1", "A ResetBus",  // first session
                  "A CloseBus", "ClosePort",                                        // second closes first
                  "B OpenBus",  "OpenPort 2", "Power 1", "Hold 1", "B ResetBus",
                  "Hold 5",     "Power 0",    "B CloseBus", "ClosePort"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(app.GetCurrentBus(), &second);
}

TEST_F(HoldingsTest, APortTestOnlyOpensAndItsCloseWaitsForNoSupply) {
  first.SetInterface(app.GetCurrentInterface());
  app.SetCurrentBus(&first);
  ASSERT_EQ(app.TestPortAccess(2).Value(), 0);
  ASSERT_EQ(app.CloseBusSession().Value(), 0);
  EXPECT_EQ(log, (Log{"A CloseBus", "ClosePort", "A OpenBus", "OpenPort 2", "Power 0", "A CloseBus", "ClosePort"}));
}

TEST_F(HoldingsTest, FailedOpenSkipsPowerAndReset) {
  app.InstallInterface(kSerixApi, std::make_unique<RecordingInterface>(log, E2ERR_PORTNOTAVAILABLE));
  first.SetInterface(app.GetCurrentInterface());
  EXPECT_EQ(app.OpenBusSession(&first).Code(), E2ERR_PORTNOTAVAILABLE);
  EXPECT_EQ(log, (Log{"A OpenBus", "OpenPort 3"}));
}

TEST_F(HoldingsTest, PowerFailureIsReturnedAfterResetRan) {
  app.InstallInterface(kSerixApi, std::make_unique<RecordingInterface>(log, 0, E2ERR_BOARDNOTFOUND));
  first.SetInterface(app.GetCurrentInterface());
  EXPECT_EQ(app.OpenBusSession(&first).Code(), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(log.back(), "A ResetBus");
}

TEST_F(HoldingsTest, EmptyEngineSlotAnswersNotSupported) {
  EXPECT_EQ(app.OpenBusSession(nullptr).Code(), E2ERR_NOTSUPPORTED);
}

TEST_F(HoldingsTest, BusyStateDisablesAndEnablesControlsInEveryWindow) {
  ProgressRecorder w1, w2;
  app.RegisterWindow(&w1);
  app.RegisterWindow(&w2);
  app.SetBusy();
  EXPECT_FALSE(app.IsIdle());
  app.ClearBusy();
  EXPECT_TRUE(app.IsIdle());
  for (auto* w : {&w1, &w2}) EXPECT_EQ(w->Values(kCmdEnableControls), (std::vector<int>{0, 1}));
}

TEST_F(HoldingsTest, ProgressIsShownInFivePointStepsAndReturnsToZero) {
  ProgressRecorder w1, w2;
  app.RegisterWindow(&w1);
  app.RegisterWindow(&w2);
  RecordingBus bus(log, "A");
  bus.SetContext(&app.Context());
  for (int p : {0, 3, 4, 5, 9, 10, 100}) EXPECT_EQ(bus.ReportProgress(p), 0);
  for (int p : {0, 2, 7}) bus.ReportProgress(p);  // next pass starts at 0 again
  std::vector<int> expected = {5, 10, 100, 0, 7};
  EXPECT_EQ(w1.Values(kCmdProgress), expected);
  EXPECT_EQ(w2.Values(kCmdProgress), expected);  // every window, not only the busy one
}

TEST_F(HoldingsTest, AbortRequestIsSeenOnceAtTheNextReport) {
  ProgressRecorder w;
  app.RegisterWindow(&w);
  RecordingBus bus(log, "A");
  bus.SetContext(&app.Context());
  bus.ReportProgress(20);
  // The click arrives while events are processed inside the report.
  gui.OnPendingEvents([this] { app.RequestAbort(); gui.OnPendingEvents(nullptr); });
  EXPECT_NE(bus.ReportProgress(30), 0);
  EXPECT_EQ(bus.ReportProgress(40), 0);  // cleared when read
  EXPECT_EQ(w.Values(kCmdProgress), (std::vector<int>{20, 40}));
  EXPECT_GT(gui.EventPumps(), 0);
}

TEST_F(HoldingsTest, ProgrammedAddressOnlyRises) {
  app.RaiseProgrammedAddress(299);
  app.RaiseProgrammedAddress(100);
  app.RaiseProgrammedAddress(299);
  EXPECT_EQ(app.GetProgrammedAddress(), 299);
  app.ClearProgrammedAddress();
  EXPECT_EQ(app.GetProgrammedAddress(), 0);
}

TEST_F(HoldingsTest, EngineBaseAnswers) {
  RecordingBus bus(log, "A");
  bus.SetBitDelay(7);
  bus.SetBitDelay(-1);
  EXPECT_EQ(bus.GetBitDelay(), 7);
  EXPECT_EQ(bus.EraseChip(0), E2ERR_NOTSUPPORTED);
  EXPECT_EQ(bus.ReadCalibrationByte(0), -1);
  bus.SetInterface(nullptr);
  EXPECT_EQ(bus.OpenBus(1).Code(), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(bus.TakeError(), E2ERR_BOARDNOTFOUND);
  EXPECT_EQ(bus.TakeError(), 0);
}

}  // namespace holdings_test
