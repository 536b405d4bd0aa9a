// One run of the program with a chip wired to the simulated FTDI chip's TTL
// pins: a headless application with its own settings file, an FTDI
// interface type selected, a document, and the
// chip's memories in a chip file so that a second run sees the same chip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/ftdiinterface.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/simchipfile.h"
#include "sim/simftdi.h"
#include "ui/headless/headlessgui.h"

struct FtdiSetup {
  std::string part;
  int type = kFtdiTtl;           // the interface type selected
  std::string pins;              // FTDIPins; empty: the default wiring
  std::string transferUs;        // SimFTDITransferUs; empty: default
  std::string byteRate;          // FTDIByteRate; empty: default
  int speed = 3;                 // FAST, for I2C and SPI
  std::string trace;
};

class FtdiRun {
 public:
  FtdiRun(const std::string& folder, const FtdiSetup& s) {
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetI2CBusSpeed(s.speed);
    app->SetSPIBusSpeed(s.speed);
    app->SetSPIResetPulse(1);
    app->SetSPIDelayAfterReset(1);
    app->SetAVRDelayAfterReset(1);
    app->SetSimChip(s.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetSimTraceFile(s.trace);
    app->SetValue("FTDIDevice", "sim");
    if (!s.pins.empty()) app->SetValue("FTDIPins", s.pins.c_str());
    if (!s.transferUs.empty()) app->SetValue("SimFTDITransferUs", s.transferUs.c_str());
    if (!s.byteRate.empty()) app->SetValue("FTDIByteRate", s.byteRate.c_str());
    app->SelectInterface(s.type);
    app->SetPort(1);
    type = s.type;
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~FtdiRun() {
    doc.reset();
    app.reset();
  }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  FtdiInterface* Ftdi() const { return dynamic_cast<FtdiInterface*>(app->GetInterfaceObject(type)); }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
  int type = kFtdiTtl;
};

class FtdiFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-ftdi-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    SetI2CWriteCycleOverrideUs(-1);   // the datasheet's, on the device's clock
    SetAvrBusyOverrideUs(-1);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
  }
  std::vector<uint8_t> ChipMemory(const std::string& part, const std::string& memory) {
    SimChipFile file(folder + "/chips.txt");
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, memory, bytes);
    return bytes;
  }
 public:
  static std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }
  std::string folder;
};
