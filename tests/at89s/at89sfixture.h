// A run of the program with an AT89S model in the socket of the simulated
// AVR ISP parallel board, on the shared harness: short reset delays, TURBO
// speed.
#pragma once

#include "bus/at89sbus.h"
#include "bus/busengines.h"
#include "sim/chipat89s.h"
#include "tests/harness/simrun.h"

inline constexpr int32_t kAt89s8252 = 0x0A0002;
inline constexpr int32_t kAt89s53 = 0x0A0004;
// Busy time of the models in most tests: a few poll reads long.
inline constexpr int kTestBusyUs = 200;

using harness::Hex;

class At89sRun : public harness::Run {
 public:
  At89sRun(const std::string& folder, const std::string& part, int busyUs = kTestBusyUs)
      : harness::Run(folder, SetupFor(part), [busyUs](e2App& app) {
          SetAt89sBusyOverrideUs(busyUs);
          Configure(app);
        }) {}

  // The family's settings, also for tests that open a window instead of a run.
  static void Configure(e2App& a) {
    a.SetPowerUpDelay(1);
    a.SetSPIBusSpeed(4);  // TURBO
    a.SetSPIResetPulse(1);
    a.SetSPIDelayAfterReset(1);
    a.SetAT89DelayAfterReset(1);
  }

  At89sBus* Engine() const { return harness::Run::Engine<At89sBus>(kBusAt89s); }

 private:
  static harness::Setup SetupFor(const std::string& part) {
    harness::Setup s;
    s.part = part;
    s.interfaceType = kAvrIspApi;
    return s;
  }
};

class At89sFolder : public harness::Folder {
 protected:
  At89sFolder() : harness::Folder("at89s") {}
  void SetUp() override {
    harness::Folder::SetUp();
    ClearAt89sModelRecords();
  }
  void TearDown() override {
    // Whatever a test did, no model saw an instruction a real chip would refuse.
    EXPECT_TRUE(At89sModelViolations().empty()) << At89sModelViolations().front();
    SetAt89sBusyOverrideUs(kTestBusyUs);
  }
  int CountEvents(const std::string& prefix) const { return harness::CountPrefix(At89sModelEvents(), prefix); }
};
