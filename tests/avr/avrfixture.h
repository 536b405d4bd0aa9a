// One run of the program against an AVR model in the socket of the
// simulated AVR ISP parallel board: a headless application with its own
// settings file (short reset and write delays, TURBO speed), a document,
// and the chip's memories in a chip file, so that a second run sees the
// chip the first one left.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/at90sbus.h"
#include "bus/atmegabus.h"
#include "bus/busengines.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/businterface.h"
#include "sim/chipavr.h"
#include "sim/simbench.h"
#include "sim/simchipfile.h"
#include "ui/headless/headlessgui.h"

// Busy time of every AVR model in most tests: well inside the 1 ms delays the
// engines wait where a part cannot be polled.
inline constexpr int kTestBusyUs = 300;

struct AvrSetup {
  std::string part;             // SimChip; empty: empty socket
  int interfaceType = kAvrIspApi;
  int busyUs = kTestBusyUs;     // of every AVR model; -1: the datasheet's
  int writeDelayMs = 1;         // AVRByteWriteDelay, AVREraseDelay, ATMegaPageWriteDelay
  std::string trace;            // SimTraceFile
};

inline AvrSetup WithPart(const std::string& part) {
  AvrSetup s;
  s.part = part;
  return s;
}

inline std::string Hex(int v) {
  char b[8];
  snprintf(b, sizeof b, "%02X", v);
  return b;
}

class AvrRun {
 public:
  AvrRun(const std::string& folder, const AvrSetup& setup) {
    SetAvrBusyOverrideUs(setup.busyUs);
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    Configure(*app, setup);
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
  ~AvrRun() {
    doc.reset();
    app.reset();
  }

  static void Configure(e2App& a, const AvrSetup& setup) {
    a.SetPowerUpDelay(1);
    a.SetSPIBusSpeed(4);  // TURBO
    a.SetSPIResetPulse(1);
    a.SetSPIDelayAfterReset(1);
    a.SetAVRDelayAfterReset(1);
    a.SetAVRByteWriteDelay(setup.writeDelayMs);
    a.SetAVREraseDelay(setup.writeDelayMs);
    a.SetATMegaPageWriteDelay(setup.writeDelayMs);
  }

  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  At90sBus* Engine(int slot) const { return dynamic_cast<At90sBus*>(app->GetBus(slot)); }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class AvrFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-avr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    ClearAvrModelRecords();
  }
  void TearDown() override {
    // Whatever a test did, no model saw an instruction a real chip would refuse.
    EXPECT_TRUE(AvrModelViolations().empty()) << AvrModelViolations().front();
    SetAvrBusyOverrideUs(kTestBusyUs);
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
    for (const std::string& e : AvrModelEvents()) n += e.rfind(prefix, 0) == 0;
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
