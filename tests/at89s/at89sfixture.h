// One run of the program against an AT89S model in the socket of the
// simulated AVR ISP parallel board: a headless application with its own
// settings file (short reset delays, TURBO speed), a document, and the
// chip's memories in a chip file, so that a second run sees the chip the
// first one left.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/at89sbus.h"
#include "bus/busengines.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipat89s.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

inline constexpr int32_t kAt89s8252 = 0x0A0002;
inline constexpr int32_t kAt89s53 = 0x0A0004;
// Busy time of the models in most tests: a few poll reads long.
inline constexpr int kTestBusyUs = 200;

inline std::string Hex2(int v) {
  char b[8];
  snprintf(b, sizeof b, "%02X", v);
  return b;
}

class At89sRun {
 public:
  At89sRun(const std::string& folder, const std::string& part, int busyUs = kTestBusyUs) {
    SetAt89sBusyOverrideUs(busyUs);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    Configure(*app);
    app->SetSimChip(part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetLPTDevice(1, "sim");
    app->SelectInterface(kAvrIspApi);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~At89sRun() {
    doc.reset();
    app.reset();
  }

  static void Configure(e2App& a) {
    a.SetPowerUpDelay(1);
    a.SetSPIBusSpeed(4);  // TURBO
    a.SetSPIResetPulse(1);
    a.SetSPIDelayAfterReset(1);
    a.SetAT89DelayAfterReset(1);
  }

  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  At89sBus* Engine() const { return dynamic_cast<At89sBus*>(app->GetBus(kBusAt89s)); }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class At89sFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-at89s-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    ClearAt89sModelRecords();
  }
  void TearDown() override {
    // Whatever a test did, no model saw an instruction a real chip would refuse.
    EXPECT_TRUE(At89sModelViolations().empty()) << At89sModelViolations().front();
    SetAt89sBusyOverrideUs(kTestBusyUs);
    std::filesystem::remove_all(folder);
  }

  std::vector<uint8_t> ChipMemory(const std::string& part, const std::string& memory) {
    SimChipFile file(folder + "/chips.txt");
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, memory, bytes);
    return bytes;
  }
  void PutChipMemory(const std::string& part, const std::string& memory, const std::vector<uint8_t>& bytes) {
    SimChipFile file(folder + "/chips.txt");
    file.Load();
    file.Put(part, memory, bytes);
    ASSERT_EQ(file.Save(), 0);
  }
  int CountEvents(const std::string& prefix) const {
    int n = 0;
    for (const std::string& e : At89sModelEvents()) n += e.rfind(prefix, 0) == 0;
    return n;
  }
  static std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  }

  std::string folder;
};
