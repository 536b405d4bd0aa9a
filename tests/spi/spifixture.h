// One run of the program against an SPI EEPROM model in the socket of the
// simulated AVR ISP cable (the SPI cable of this family's users): an
// application with its own settings file and a document. Two runs in a row
// over the same folder see the same chip. Chip times run on a clock that
// moves with the bus traffic, so polls count the same on a loaded machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/at250bigbus.h"
#include "bus/busengines.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipspi.h"
#include "sim/simbench.h"
#include "sim/simclock.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

// The write cycle of the models in most tests: short, for a fast suite.
inline constexpr int kTestWriteCycleUs = 200;

struct SimSetup {
  std::string part;              // SimChip; empty: empty socket
  int interfaceType = kAvrIspApi;
  std::string device = "sim";    // COM1Device / LPT1Device
  int speed = 4;                 // TURBO
  int pageWrite = 0;             // BigSPIPageWrite, 0: default
  std::string trace;             // SimTraceFile
  int writeCycleUs = kTestWriteCycleUs;  // of every SPI model; -1: the datasheet's
};

class SimRun {
 public:
  SimRun(const std::string& folder, const SimSetup& setup) {
    SimBench::Instance().SetClock(&ticking);
    SetSpiWriteCycleOverrideUs(setup.writeCycleUs);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetSPIResetPulse(1);
    app->SetSPIDelayAfterReset(1);
    app->SetSPIBusSpeed(setup.speed);
    if (setup.pageWrite > 0) app->SetBigSPIPageWrite(setup.pageWrite);
    app->SetSimChip(setup.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile(setup.trace);
    const bool serial = InterfaceTypeToPortKind(setup.interfaceType) == kSerialPort;
    portKind = serial ? 0 : 1;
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

  At250Bus* Small() const { return dynamic_cast<At250Bus*>(app->GetBus(kBusAt250)); }
  At250BigBus* Big() const { return dynamic_cast<At250BigBus*>(app->GetBus(kBusAt250Big)); }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  // The model in the socket while the board is attached (during a session).
  SpiEepromChip* Chip() const {
    SimBoard* board = SimBench::Instance().Find(portKind, 1);
    return board ? dynamic_cast<SpiEepromChip*>(board->Socket().Chip()) : nullptr;
  }

  TickingSimClock ticking;
  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
  int portKind = 1;
};

class SimFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-spi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    SetSpiWriteCycleOverrideUs(kTestWriteCycleUs);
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
