// One run of the program against the simulated Serix board with a Microwire
// chip in its socket: a headless application with its own settings file and
// a document. Two runs over the same folder see the same chip file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/at93cbus.h"
#include "bus/busengines.h"
#include "bus/x2444bus.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipmicrowire.h"
#include "sim/simbench.h"
#include "sim/simclock.h"
#include "sim/simchipfile.h"
#include "sim/simchipregistry.h"
#include "ui/headless/headlessgui.h"

// Busy time of every Microwire model in most tests: short, for a fast suite.
inline constexpr int kTestBusyUs = 50;

struct SimSetup {
  std::string part;             // SimChip; empty: empty socket
  int interfaceType = kSerixApi;
  int speed = 4;                // MicroWireBusSpeed, TURBO
  std::string trace;            // SimTraceFile
  int busyUs = kTestBusyUs;     // of every Microwire model; -1: the datasheet's
  bool tickingClock = false;
};

class SimRun {
 public:
  SimRun(const std::string& folder, const SimSetup& setup) {
    if (setup.tickingClock) SimBench::Instance().SetClock(&ticking);
    SetMicrowireBusyOverrideUs(setup.busyUs);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetMicroWireBusSpeed(setup.speed);
    app->SetSimChip(setup.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile(setup.trace);
    if (InterfaceTypeToPortKind(setup.interfaceType) == kSerialPort)
      app->SetCOMDevice(1, "sim");
    else
      app->SetLPTDevice(1, "sim");
    app->SelectInterface(setup.interfaceType);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~SimRun() {
    doc.reset();
    app.reset();
    SimBench::Instance().SetClock(nullptr);
  }

  At93cBus* Bus93() const { return dynamic_cast<At93cBus*>(app->GetBus(kBusAt93c)); }
  X2444Bus* BusX(int slot = kBusX2444) const { return dynamic_cast<X2444Bus*>(app->GetBus(slot)); }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  // The chip in the socket of the open board, null when none.
  SimChip* Chip() const {
    SimBoard* board = SimBench::Instance().Find(0, 1);
    return board ? board->Socket().Chip() : nullptr;
  }

  TickingSimClock ticking;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class SimFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-mw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    SetMicrowireBusyOverrideUs(kTestBusyUs);
    std::filesystem::remove_all(folder);
  }

  std::vector<uint8_t> ChipMemory(const std::string& part) {
    SimChipFile file(folder + "/chips.txt");
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, "data", bytes);
    return bytes;
  }
  void PutChipMemory(const std::string& part, const std::vector<uint8_t>& bytes) {
    SimChipFile file(folder + "/chips.txt");
    ASSERT_EQ(file.Load(), 0);
    file.Put(part, "data", bytes);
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
