// One run of the program with a chip on the simulated GPIO chip's lines: a
// headless application with its own settings file and the Linux GPIO
// interface selected, a document, and the chip's memories in a chip file
// so that a second run sees the same chip.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "bus/picbus.h"
#include "catalogue/catalogue.h"
#include "document/e2appwininfo.h"
#include "boards/gpiointerface.h"
#include "sim/chipat89s.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/chipmicrowire.h"
#include "sim/chippic.h"
#include "sim/chipspifacts.h"
#include "sim/simchipfile.h"
#include "sim/simgpio.h"
#include "ui/headless/headlessgui.h"

struct GpioSetup {
  std::string part;
  std::string pins;        // GPIOPins; empty: the default wiring
  std::string bias;        // GPIOBias; empty: default
  std::string requestUs;   // SimGPIORequestUs; empty: default
  int speed = 3;           // FAST
};

class GpioRun {
 public:
  GpioRun(const std::string& folder, const GpioSetup& s) {
    app = std::make_unique<e2App>(&gui);
    app->SetFileName(folder + "/korvane.ini");
    app->SetPowerUpDelay(1);
    app->SetI2CBusSpeed(s.speed);
    app->SetSPIBusSpeed(s.speed);
    app->SetMicroWireBusSpeed(s.speed);
    app->SetPICBusSpeed(s.speed);
    app->SetSPIResetPulse(1);
    app->SetSPIDelayAfterReset(1);
    app->SetAVRDelayAfterReset(1);
    app->SetAT89DelayAfterReset(1);
    app->SetSimChip(s.part);
    app->SetSimChipFile(folder + "/chips.txt");
    app->SetValue("GPIODevice", "sim");
    if (!s.pins.empty()) app->SetValue("GPIOPins", s.pins.c_str());
    if (!s.bias.empty()) app->SetValue("GPIOBias", s.bias.c_str());
    if (!s.requestUs.empty()) app->SetValue("SimGPIORequestUs", s.requestUs.c_str());
    app->SelectInterface(kLinuxGpio);
    app->SetPort(1);
    doc = std::make_unique<e2AppWinInfo>(nullptr, nullptr, app.get());
  }
  ~GpioRun() {
    doc.reset();
    app.reset();
  }
  void Select(int32_t type) { doc->SetDeviceType(GetFamily(type), GetSubtype(type)); }
  uint8_t* Image() { return doc->GetBufPtr(); }
  GpioInterface* Gpio() const { return dynamic_cast<GpioInterface*>(app->GetInterfaceObject(kLinuxGpio)); }

  HeadlessGui gui;
  std::unique_ptr<e2App> app;
  std::unique_ptr<e2AppWinInfo> doc;
};

class GpioFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-gpio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // The datasheets' busy times, on the chip's modelled clock.
    SetI2CWriteCycleOverrideUs(-1);
    SetAvrBusyOverrideUs(-1);
    SetAt89sBusyOverrideUs(-1);
    SetSpiWriteCycleOverrideUs(-1);
    SetMicrowireBusyOverrideUs(-1);
    SetPicFixedWaitDivisor(1);
    SetPicChipTimeDivisor(1);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::vector<uint8_t> ChipMemory(const std::string& part, const std::string& memory) {
    SimChipFile file(folder + "/chips.txt");
    std::vector<uint8_t> bytes;
    if (file.Load() == 0) file.Get(part, memory, bytes);
    return bytes;
  }
  std::string folder;
};
