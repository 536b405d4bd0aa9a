// A run of the program with an I2C memory model in the socket of the
// simulated board (Serix unless a test picks another), on the shared harness.
#pragma once

#include "bus/i2cbus.h"
#include "sim/chipi2c.h"
#include "sim/simchipregistry.h"
#include "tests/harness/simrun.h"

// The write cycle of the models in most tests: short, for a fast suite.
inline constexpr int kTestWriteCycleUs = 300;

struct SimSetup : harness::Setup {
  int speed = 4;                // I2CBusSpeed, TURBO
  int pageWrite = 0;            // I2CBusPageWrite, 0: default
  int baseAddress = -1;         // I2CBaseAddress, -1: default
  int writeCycleUs = kTestWriteCycleUs;  // of every I2C model; -1: the datasheet's
};

class SimRun : public harness::Run {
 public:
  SimRun(const std::string& folder, const SimSetup& setup)
      : harness::Run(folder, setup, [&setup](e2App& app) {
          SetI2CWriteCycleOverrideUs(setup.writeCycleUs);
          app.SetI2CBusSpeed(setup.speed);
          if (setup.pageWrite > 0) app.SetI2CBusPageWrite(setup.pageWrite);
          if (setup.baseAddress >= 0) app.SetI2CBaseAddress(setup.baseAddress);
        }) {}

  I2CBus* Bus() const { return Engine<I2CBus>(0); }
};

class SimFolder : public harness::Folder {
 protected:
  SimFolder() : harness::Folder("i2c") {}
  void TearDown() override { SetI2CWriteCycleOverrideUs(kTestWriteCycleUs); }
};
