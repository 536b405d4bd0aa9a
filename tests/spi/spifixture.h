// A run of the program with an SPI EEPROM model in the socket of the
// simulated AVR ISP cable (the SPI cable of this family's users), on the
// shared harness. Chip times run on a clock that moves with the bus traffic,
// so polls count the same on a loaded machine.
#pragma once

#include "bus/at250bigbus.h"
#include "bus/busengines.h"
#include "sim/chipspi.h"
#include "tests/harness/simrun.h"

// The write cycle of the models in most tests: short, for a fast suite.
inline constexpr int kTestWriteCycleUs = 200;

struct SimSetup : harness::Setup {
  SimSetup() {
    interfaceType = kAvrIspApi;
    tickingClock = true;
  }
  int speed = 4;                 // SPIBusSpeed, TURBO
  int pageWrite = 0;             // BigSPIPageWrite, 0: default
  int writeCycleUs = kTestWriteCycleUs;  // of every SPI model; -1: the datasheet's
};

class SimRun : public harness::Run {
 public:
  SimRun(const std::string& folder, const SimSetup& setup)
      : harness::Run(folder, setup, [&setup](e2App& app) {
          SetSpiWriteCycleOverrideUs(setup.writeCycleUs);
          app.SetSPIResetPulse(1);
          app.SetSPIDelayAfterReset(1);
          app.SetSPIBusSpeed(setup.speed);
          if (setup.pageWrite > 0) app.SetBigSPIPageWrite(setup.pageWrite);
        }) {}

  At250Bus* Small() const { return Engine<At250Bus>(kBusAt250); }
  At250BigBus* Big() const { return Engine<At250BigBus>(kBusAt250Big); }
  SpiEepromChip* Chip() const { return dynamic_cast<SpiEepromChip*>(harness::Run::Chip()); }
};

class SimFolder : public harness::Folder {
 protected:
  SimFolder() : harness::Folder("spi") {}
  void TearDown() override { SetSpiWriteCycleOverrideUs(kTestWriteCycleUs); }
};
