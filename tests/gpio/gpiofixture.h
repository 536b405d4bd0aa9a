// A run of the program with a chip on the simulated GPIO chip's lines, on
// the shared harness: the Linux GPIO interface selected, the models at their
// datasheet times on the chip's modelled clock.
#pragma once

#include "boards/gpiolines.h"
#include "boards/pinboard.h"
#include "bus/picbus.h"
#include "sim/chipat89s.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/chipmicrowire.h"
#include "sim/chippic.h"
#include "sim/chipspifacts.h"
#include "sim/simgpio.h"
#include "tests/harness/simrun.h"

struct GpioSetup : harness::Setup {
  GpioSetup() {
    device.clear();   // GPIODevice instead of a port's device
    interfaceType = kLinuxGpio;
  }
  std::string pins;        // GPIOPins; empty: the default wiring
  std::string bias;        // GPIOBias; empty: default
  std::string requestUs;   // SimGPIORequestUs; empty: default
  int speed = 3;           // FAST
};

class GpioRun : public harness::Run {
 public:
  GpioRun(const std::string& folder, const GpioSetup& s)
      : harness::Run(folder, s, [&s](e2App& app) {
          app.SetI2CBusSpeed(s.speed);
          app.SetSPIBusSpeed(s.speed);
          app.SetMicroWireBusSpeed(s.speed);
          app.SetPICBusSpeed(s.speed);
          app.SetSPIResetPulse(1);
          app.SetSPIDelayAfterReset(1);
          app.SetAVRDelayAfterReset(1);
          app.SetAT89DelayAfterReset(1);
          app.SetValue("GPIODevice", "sim");
          // A run's own wiring, bias and request cost, never the last run's.
          app.SetValue("GPIOPins", s.pins.c_str());
          app.SetValue("GPIOBias", s.bias.c_str());
          app.SetValue("SimGPIORequestUs", s.requestUs.c_str());
        }) {}

  PinBoard* Gpio() const { return dynamic_cast<PinBoard*>(app->GetInterfaceObject(kLinuxGpio)); }
};

class GpioFolder : public harness::Folder {
 protected:
  GpioFolder() : harness::Folder("gpio") {}
  void SetUp() override {
    harness::Folder::SetUp();
    // The datasheets' busy times, on the chip's modelled clock.
    SetI2CWriteCycleOverrideUs(-1);
    SetAvrBusyOverrideUs(-1);
    SetAt89sBusyOverrideUs(-1);
    SetSpiWriteCycleOverrideUs(-1);
    SetMicrowireBusyOverrideUs(-1);
    SetPicFixedWaitDivisor(1);
    SetPicChipTimeDivisor(1);
  }
};
