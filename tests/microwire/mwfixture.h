// A run of the program with a Microwire chip in the socket of the simulated
// Serix board, on the shared harness.
#pragma once

#include "bus/at93cbus.h"
#include "bus/busengines.h"
#include "bus/x2444bus.h"
#include "sim/chipmicrowire.h"
#include "sim/simchipregistry.h"
#include "tests/harness/simrun.h"

// Busy time of every Microwire model in most tests: short, for a fast suite.
inline constexpr int kTestBusyUs = 50;

struct SimSetup : harness::Setup {
  int speed = 4;                // MicroWireBusSpeed, TURBO
  int busyUs = kTestBusyUs;     // of every Microwire model; -1: the datasheet's
};

class SimRun : public harness::Run {
 public:
  SimRun(const std::string& folder, const SimSetup& setup)
      : harness::Run(folder, setup, [&setup](e2App& app) {
          SetMicrowireBusyOverrideUs(setup.busyUs);
          app.SetMicroWireBusSpeed(setup.speed);
        }) {}

  At93cBus* Bus93() const { return Engine<At93cBus>(kBusAt93c); }
  X2444Bus* BusX(int slot = kBusX2444) const { return Engine<X2444Bus>(slot); }
};

class SimFolder : public harness::Folder {
 protected:
  SimFolder() : harness::Folder("mw") {}
  void TearDown() override { SetMicrowireBusyOverrideUs(kTestBusyUs); }
};
