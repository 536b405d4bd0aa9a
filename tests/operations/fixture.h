// A command window on the headless backend whose driver is a scripted fake:
// each device call answers the next queued result and is logged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/busio.h"
#include "devices/device.h"
#include "devices/drivers.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "ui/e2cmdwindow.h"
#include "ui/headless/headlessgui.h"
#include "ui/menutable.h"
#include "tests/harness/simrun.h"

namespace ops {

class QuietInterface : public BusInterface {
 public:
  int OpenPort(int port) override { portNumber = port; return 0; }
  void ClosePort() override { portNumber = 0; }
  int SetTargetPower(int) override { return 0; }
  void SetDataLine(int) override {}
  void SetClockLine(int) override {}
  int ReadDataLine() override { return 1; }
  int ReadClockLine() override { return 1; }
  int ReleaseClockData() override { return 0; }
  int ClockDataHigh() override { return 1; }
  int ClockDataLow() override { return 0; }
};

class QuietBus : public BusIO {
 public:
  Result OpenBus(int) override { ++opens; open = true; return {}; }
  int CloseBus() override { open = false; return 0; }
  int ResetBus() override { return 0; }
  int ReadBlock(int, uint8_t*, int length) override { return length; }
  int WriteBlock(int, const uint8_t*, int length) override { return length; }
  int opens = 0;
  bool open = false;
};

// Answers queued results (an empty queue answers the default) and logs
// every call as "Read 7", "Write 3", "Verify 4", ... with "!" appended while
// the application's ignore flag is set.
class FakeDevice : public Device {
 public:
  FakeDevice(e2AppWinInfo* doc, BusIO* bus, int blockSize) : Device(doc, bus, blockSize) {}
  int Read(int, int type) override { return Next("Read", type, reads, 1); }
  int Write(int, int type) override { return Next("Write", type, writes, 1); }
  int Verify(int type) override { return Next("Verify", type, verifies, 1); }
  int Erase(int, int type) override { return Next("Erase", type, erases, 1); }
  int SecurityRead(uint32_t& bits) override { bits = lockValue; return Next("ReadLock", 0, bitResults, 0); }
  int SecurityWrite(uint32_t bits) override { return Next("WriteLock", int(bits), bitResults, 0); }
  int FusesRead(uint32_t& bits) override { bits = fuseValue; return Next("ReadFuse", 0, bitResults, 0); }
  int FusesWrite(uint32_t bits) override { return Next("WriteFuse", int(bits), bitResults, 0); }
  int ReadCalibration(int addr) override { return Next("ReadCal", addr, calibrations, 0x5A); }

  std::deque<int> reads, writes, verifies, erases, bitResults, calibrations;
  uint32_t lockValue = 0, fuseValue = 0;
  std::vector<std::string> log;

 private:
  int Next(const char* op, int arg, std::deque<int>& queue, int dflt) {
    e2App* app = GetE2App();
    log.push_back(std::string(op) + " " + std::to_string(arg) + (app && app->IgnoreErrors() ? "!" : ""));
    if (queue.empty()) return dflt;
    int r = queue.front();
    queue.pop_front();
    return r;
  }
};

using TempDir = harness::TempDir;
using harness::WriteText;

// Settings in a temp dir; calibrated and set up, so no start-up notices.
class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir.File("korvane.ini"), "BogoMipsX1000=1000\nPortNumber=1\nPowerUpDelay=1\n" + ExtraSettings());
    setenv("KORVANE_SETTINGS", dir.File("korvane.ini").c_str(), 1);
    app = std::make_unique<e2App>(&gui);
    app->ApplyStartupSettings(dir.File("korvane"));
    if (!RealInterface()) {
      app->InstallInterface(kSerixApi, std::make_unique<QuietInterface>());
      app->SelectInterface(kSerixApi);
    }
    // Engines not built yet get a stand-in, so every family reaches its driver.
    for (int slot = 0; slot < kBusCount; ++slot) app->InstallBus(slot, std::make_unique<QuietBus>());
    window = app->OpenWindow("");
    face = gui.Faces().back();
    gui.ClearTexts();
  }
  void TearDown() override {
    app.reset();
    unsetenv("KORVANE_SETTINGS");
  }
  virtual std::string ExtraSettings() { return ""; }
  // The Serix interface as built (for the simulated board) instead of a stand-in.
  virtual bool RealInterface() { return false; }

  e2AppWinInfo& Doc() { return *window->GetDocument(); }

  // Selects the type and puts a fake in place of its driver.
  FakeDevice& Fake(int32_t type) {
    window->SelectDeviceType(type);
    int slot = DriverIndexFor(GetFamily(type), Doc().GetDeviceSubtype());
    auto fake = std::make_unique<FakeDevice>(&Doc(), &bus, Doc().GetBlockSize());
    FakeDevice* f = fake.get();
    Doc().InstallDriver(slot, std::move(fake));
    return *f;
  }

  // A valid image (as after a load), not modified.
  void ValidImage() {
    Doc().FillBuffer(0, 0x11, -1);
    Doc().SetModified(false);
  }

  std::vector<std::string> Notices() const { return gui.TextsOf("notice"); }
  // The window's log: every result, failures included.
  std::vector<std::string> Log() const { return gui.TextsOf("log"); }

  TempDir dir;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  e2CmdWindow* window = nullptr;
  HeadlessWindowFace* face = nullptr;
  QuietBus bus;
};

}  // namespace ops
