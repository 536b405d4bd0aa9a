// A run of the program with a chip wired to the simulated FTDI chip, on the
// shared harness: an FTDI interface type selected (the TTL pins by default),
// the models at their datasheet times on the device's clock.
#pragma once

#include "boards/ftdilines.h"
#include "boards/pinboard.h"
#include "boards/transportsettings.h"
#include "doubles/ftdidouble.h"
#include "ports/ftdipins.h"
#include "ports/wait.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/simftdi.h"
#include "tests/harness/simrun.h"

struct FtdiSetup : harness::Setup {
  FtdiSetup() {
    device.clear();   // FTDIDevice instead of a port's device
    interfaceType = kFtdiTtl;
  }
  std::string pins;              // FTDIPins; empty: the default wiring
  std::string transferUs;        // SimFTDITransferUs; empty: default
  std::string byteRate;          // FTDIByteRate; empty: default
  int speed = 3;                 // FAST, for I2C and SPI
  // The real libftdi device code on the FT232R double, wired after `pins`,
  // instead of the simulated FTDI device.
  bool libftdi = false;
};

// The double wired as the setup's FTDIPins say, costing its transfer time.
// The host's own waits pass on the double's clock instead of being spent,
// and the engines' polls are bounded on it: the JDM board's frame waits and
// the IM-bus byte waits would otherwise take minutes of busy-waiting. Only
// the model moves that clock, so a run's modelled time repeats exactly.
inline void WireDouble(const FtdiSetup& s) {
  ftdidouble::CountHostTime(false);
  Wait::SetModelledDelays([](int64_t ns) { ftdidouble::Pass(ns); });
  Wait::SetDeadlineClock([] { return ftdidouble::Now(); });
  ftdidouble::Config& c = ftdidouble::Settings();
  BoardRow row = CableRow(kSerixBoard);
  // A pin map the board refuses leaves the double on the breakout's default wiring.
  if (s.interfaceType == kFtdiTtl && !ParseFtdiRow(s.pins, &row).empty()) ParseFtdiRow("", &row);
  c.wiring = row.lines;
  if (!s.transferUs.empty()) c.transferNs = std::stoll(s.transferUs) * 1000;
}

class FtdiRun : public harness::Run {
 public:
  FtdiRun(const std::string& folder, const FtdiSetup& s)
      : harness::Run(folder, s, [&s](e2App& app) {
          app.SetI2CBusSpeed(s.speed);
          app.SetSPIBusSpeed(s.speed);
          app.SetSPIResetPulse(1);
          app.SetSPIDelayAfterReset(1);
          app.SetAVRDelayAfterReset(1);
          app.SetValue("FTDIDevice", s.libftdi ? "" : "sim");
          if (s.libftdi) WireDouble(s);
          app.SetValue("FTDIPins", s.pins.c_str());   // a run's own wiring, never the last run's
          if (!s.transferUs.empty()) app.SetValue("SimFTDITransferUs", s.transferUs.c_str());
          if (!s.byteRate.empty()) app.SetValue("FTDIByteRate", s.byteRate.c_str());
        }) {}

  PinBoard* Ftdi() const { return dynamic_cast<PinBoard*>(app->GetCurrentInterface()); }
  const FtdiLines* Lines() const {
    PinBoard* b = Ftdi();
    return b ? dynamic_cast<const FtdiLines*>(&b->Transport()) : nullptr;
  }
};

class FtdiFolder : public harness::Folder {
 protected:
  FtdiFolder() : harness::Folder("ftdi") {}
  void SetUp() override {
    harness::Folder::SetUp();
    SetI2CWriteCycleOverrideUs(-1);   // the datasheet's, on the device's clock
    SetAvrBusyOverrideUs(-1);
    ftdidouble::Reset();
  }
  void TearDown() override {
    ftdidouble::Reset();
    Wait::SetModelledDelays(nullptr);
    Wait::SetDeadlineClock(nullptr);
    harness::Folder::TearDown();
  }
};
