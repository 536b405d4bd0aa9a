// The simulated programmer's bench: the boards attached to the ports whose
// device is "sim", the chip in each board's socket (setting SimChip), its
// memory file (SimChipFile) and the trace (SimTraceFile). A board is attached
// when the first seam object of its port opens and detached, with the chip's
// memory saved, when the last one closes. One trace serves the process; it is
// opened again when the SimTraceFile setting names another file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "sim/simboard.h"
#include "sim/simtracefile.h"

class SimBench {
 public:
  static SimBench& Instance();

  // portKind 0 serial, 1 parallel; number 1..4; devicePath "sim" or
  // "sim:<interface word>" / "sim:none". Null on failure with *result a
  // negative code and the reason in LastSystemReason().
  std::shared_ptr<SimBoard> Attach(int portKind, int number, const std::string& devicePath, int* result);
  // A socket with the SimChip part in it, its memories loaded from
  // SimChipFile (the file handed out in *file, to outlive the socket) and
  // the SimTraceFile trace, all on `clock`: for the simulated USB and GPIO
  // devices, which run on their own clock. Null on failure as for Attach.
  std::unique_ptr<SimSocket> MakeSocket(const SimClock& clock, bool boardSharesDataWire,
                                        std::unique_ptr<SimChipFile>* file, SimTraceFile** traceOut, int* result);
  // The attached board of a port, null when none.
  SimBoard* Find(int portKind, int number) const;

  // Null restores the monotonic clock. Boards keep the clock they were attached with.
  // A test's clock for the chips; polls are then bounded on it too.
  void SetClock(const SimClock* clock);
  const SimClock& Clock() const { return clockOverride ? *clockOverride : realClock; }
  SimTraceFile& Trace() { return trace; }

 private:
  int OpenTrace(const std::string& path);

  SimClock realClock;
  const SimClock* clockOverride = nullptr;
  SimTraceFile trace;
  std::map<std::pair<int, int>, std::weak_ptr<SimBoard>> boards;
};
