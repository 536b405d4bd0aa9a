// One run of the program against an SDE2506 or IM-bus chip model in the
// socket of the simulated Serix board, with its own settings file and chip
// file; two runs over the same folder see the same chip. Chip cycles and the
// SDE2506 engine's cycle wait are shortened unless a test asks for the
// datasheet times.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/busengines.h"
#include "bus/imbus.h"
#include "bus/sde2506bus.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipimbus.h"
#include "sim/chipsde2506.h"
#include "sim/simbench.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

inline constexpr int32_t kSde2506Type = 0x070001;
inline constexpr int32_t kMda2062Type = 0x0C0003;
inline constexpr int32_t kNvm3060Type = 0x0C0004;

// Chip cycles in most tests, and the SDE2506 engine's wait that outlasts them.
inline constexpr int kTestCycleUs = 200;
inline constexpr int kTestSdeWaitUs = 400;

struct SimSetup {
  std::string part;              // SimChip; empty: empty socket
  int interfaceType = kSerixApi;
  int speed = 4;                 // TURBO, for SDEBusSpeed and IMBusSpeed
  int chipCycleUs = kTestCycleUs;        // -1: the datasheet's
  int sdeCycleWaitUs = kTestSdeWaitUs;   // -1: the engine's own 15 ms
  int mdaWriteDelay = 0;         // MDAWriteDelay (0: poll); kKeep leaves the setting alone
  int nvmWriteDelay = 0;         // NVMWriteDelay
  static constexpr int kKeep = -1000;
};

class SimRun {
 public:
  SimRun(const std::string& folder, const SimSetup& setup) {
    SetSde2506CycleOverrideUs(setup.chipCycleUs);
    SetIMBusWriteCycleOverrideUs(setup.chipCycleUs);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetSDEBusSpeed(setup.speed);
    app->SetIMBusSpeed(setup.speed);
    if (setup.mdaWriteDelay != SimSetup::kKeep) app->SetMDAWriteDelay(setup.mdaWriteDelay);
    if (setup.nvmWriteDelay != SimSetup::kKeep) app->SetNVMWriteDelay(setup.nvmWriteDelay);
    app->SetSimChip(setup.part);
    app->SetSimChipFile(folder + "/chips.txt");
    if (InterfaceTypeToPortKind(setup.interfaceType) == kSerialPort)
      app->SetCOMDevice(1, "sim");
    else
      app->SetLPTDevice(1, "sim");
    app->SelectInterface(setup.interfaceType);
    app->SetPort(1);
    Sde()->SetCycleWaitUs(setup.sdeCycleWaitUs);
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~SimRun() {
    doc.reset();
    app.reset();
  }

  Sde2506Bus* Sde() const { return dynamic_cast<Sde2506Bus*>(app->GetBus(kBusSde2506)); }
  IMBus* IM() const { return dynamic_cast<IMBus*>(app->GetBus(kBusIM)); }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class SimFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-sde-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    SetSde2506CycleOverrideUs(kTestCycleUs);
    SetIMBusWriteCycleOverrideUs(kTestCycleUs);
    SetIMBusFailingWrites(0);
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
