// A run of the program with an AVR model in the socket of the simulated AVR
// ISP parallel board, on the shared harness: short reset and write delays,
// TURBO speed.
#pragma once

#include "bus/at90sbus.h"
#include "bus/atmegabus.h"
#include "bus/busengines.h"
#include "sim/chipavr.h"
#include "tests/harness/simrun.h"

using harness::Hex;

// Busy time of every AVR model in most tests: well inside the 1 ms delays the
// engines wait where a part cannot be polled.
inline constexpr int kTestBusyUs = 300;

struct AvrSetup : harness::Setup {
  AvrSetup() { interfaceType = kAvrIspApi; }
  int busyUs = kTestBusyUs;     // of every AVR model; -1: the datasheet's
  int writeDelayMs = 1;         // AVRByteWriteDelay, AVREraseDelay, ATMegaPageWriteDelay
};

inline AvrSetup WithPart(const std::string& part) {
  AvrSetup s;
  s.part = part;
  return s;
}

class AvrRun : public harness::Run {
 public:
  AvrRun(const std::string& folder, const AvrSetup& setup)
      : harness::Run(folder, setup, [&setup](e2App& app) {
          SetAvrBusyOverrideUs(setup.busyUs);
          Configure(app, setup);
        }) {}

  // The family's settings, also for tests that open a window instead of a run.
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

  At90sBus* Engine(int slot) const { return harness::Run::Engine<At90sBus>(slot); }
};

class AvrFolder : public harness::Folder {
 protected:
  AvrFolder() : harness::Folder("avr") {}
  void SetUp() override {
    harness::Folder::SetUp();
    ClearAvrModelRecords();
  }
  void TearDown() override {
    // Whatever a test did, no model saw an instruction a real chip would refuse.
    EXPECT_TRUE(AvrModelViolations().empty()) << AvrModelViolations().front();
    SetAvrBusyOverrideUs(kTestBusyUs);
  }
  int CountEvents(const std::string& prefix) const { return harness::CountPrefix(AvrModelEvents(), prefix); }
};
