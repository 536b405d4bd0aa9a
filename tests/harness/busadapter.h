// What the tests of the boards that speak a bus themselves share: the bus
// speeds with the resets kept short, the chip models at their datasheet busy
// times, the selected board opened again to see why it is refused, and a
// read timed on the simulated bus devices' clock.
#pragma once

#include "app/e2app.h"
#include "boards/businterface.h"
#include "document/e2appwininfo.h"
#include "sim/chipat89s.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/chipspifacts.h"
#include "sim/simnativebus.h"
#include "tests/harness/answer.h"

namespace harness {

inline void BusSpeedsWithShortResets(e2App& app, int speed) {
  app.SetI2CBusSpeed(speed);
  app.SetSPIBusSpeed(speed);
  app.SetMicroWireBusSpeed(speed);
  app.SetSPIResetPulse(1);
  app.SetSPIDelayAfterReset(1);
  app.SetAVRDelayAfterReset(1);
  app.SetAT89DelayAfterReset(1);
}

inline void DatasheetBusyTimes() {
  SetI2CWriteCycleOverrideUs(-1);
  SetAvrBusyOverrideUs(-1);
  SetAt89sBusyOverrideUs(-1);
  SetSpiWriteCycleOverrideUs(-1);
}

// The board of a type closed and opened again: its result, the reason in LastSystemReason.
inline int ReopenBoard(const e2App& app, int type) {
  BusInterface* board = app.GetInterfaceObject(type);
  board->ClosePort();
  return board->OpenPort(1);
}

// A read of the whole chip: its result, and the modelled time and the
// transfers it took on the simulated bus devices' clock.
struct TimedRead {
  int result;  // the count, or the failure's code
  int64_t ns, transfers;
  std::string reason;
};
inline TimedRead ReadOnBusClock(e2AppWinInfo& doc) {
  const SimTime start = SimNativeBusClock().Now();
  const int64_t before = SimNativeBusClock().transfers;
  const Counted read = doc.ReadDevice(kAllMem);
  return {Answer(read), SimNativeBusClock().Now() - start, SimNativeBusClock().transfers - before,
          read.result.Reason()};
}

}  // namespace harness
