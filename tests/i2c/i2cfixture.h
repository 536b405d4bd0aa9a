// One run of the program against the simulated programmer: an application
// (headless, its own settings file) and a document, with a chip model in the
// socket of a simulated board whose memory lives in a chip file. Two runs in
// a row over the same folder see the same chip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/i2cbus.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipi2c.h"
#include "sim/simchipfile.h"
#include "sim/simbench.h"
#include "sim/simclock.h"
#include "sim/simchipregistry.h"
#include "ui/headless/headlessgui.h"

// The write cycle of the models in most tests: short, for a fast suite.
inline constexpr int kTestWriteCycleUs = 300;

struct SimSetup {
  std::string part;             // SimChip; empty: empty socket
  int interfaceType = kSerixApi;
  std::string device = "sim";   // COM1Device / LPT1Device
  int speed = 4;                // TURBO
  std::string trace;            // SimTraceFile
  int pageWrite = 0;            // I2CBusPageWrite, 0: default
  int baseAddress = -1;         // I2CBaseAddress, -1: default
  int writeCycleUs = kTestWriteCycleUs;  // of every I2C model; -1: the datasheet's
  bool tickingClock = false;    // chip times on a TickingSimClock instead of real time
};

class SimRun {
 public:
  SimRun(const std::string& folder, const SimSetup& setup) {
    if (setup.tickingClock) SimBench::Instance().SetClock(&ticking);
    SetI2CWriteCycleOverrideUs(setup.writeCycleUs);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetI2CBusSpeed(setup.speed);
    if (setup.pageWrite > 0) app->SetI2CBusPageWrite(setup.pageWrite);
    if (setup.baseAddress >= 0) app->SetI2CBaseAddress(setup.baseAddress);
    app->SetSimChip(setup.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile(setup.trace);
    const bool serial = InterfaceTypeToPortKind(setup.interfaceType) == kSerialPort;
    if (serial)
      app->SetCOMDevice(1, setup.device);
    else
      app->SetLPTDevice(1, setup.device);
    app->SelectInterface(setup.interfaceType);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~SimRun() {
    doc.reset();
    app.reset();
    SimBench::Instance().SetClock(nullptr);
  }

  I2CBus* Bus() const { return dynamic_cast<I2CBus*>(app->GetBus(0)); }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }

  TickingSimClock ticking;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class SimFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-i2c-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    SetI2CWriteCycleOverrideUs(kTestWriteCycleUs);
    std::filesystem::remove_all(folder);
  }

  // What the chip file holds for a part's memory (empty when nothing).
  std::vector<uint8_t> ChipMemory(const std::string& part, const std::string& memory = "data") {
    SimChipFile file(folder + "/chips.txt");
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, memory, bytes);
    return bytes;
  }
  void PutChipMemory(const std::string& part, const std::vector<uint8_t>& bytes,
                     const std::string& memory = "data") {
    SimChipFile file(folder + "/chips.txt");
    ASSERT_EQ(file.Load(), 0);
    file.Put(part, memory, bytes);
    ASSERT_EQ(file.Save(), 0);
  }

  static std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }

  std::string folder;
};
