// The line sequence of a board as the simulator records it: the trace of a
// write, verify and read-back without its timestamps, reduced to a digest.
// A change to how boards drive their transports must leave these unchanged.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/e2app.h"
#include "boards/lptinterface.h"
#include "boards/lptiointerface.h"
#include "sim/chipat89s.h"
#include "sim/chipavr.h"
#include "sim/chipi2cfacts.h"
#include "sim/chipimbus.h"
#include "sim/chipmicrowire.h"
#include "sim/chipsde2506.h"
#include "sim/chipspifacts.h"
#include "sim/simbench.h"
#include "tests/harness/simrun.h"

namespace linetrace {

// The trace's body: every value change in order, the timestamps and the
// header's date left out.
inline std::string Untimed(const std::string& path) {
  std::ifstream in(path);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("$date", 0) == 0) continue;
    out += line;
    out += '\n';
  }
  return out;
}

inline uint64_t Digest(const std::string& s) {
  uint64_t h = 1469598103934665603ull;   // FNV-1a
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// What one board and chip do: written and verified in one run, read back in
// a second, each run's trace taken on its own.
struct Job {
  int interfaceType;
  const char* part;
  int32_t type;
  int mem;
  int size;
  int wordMask = 0;    // program words: the bits a word holds; 0 for bytes
  // Device settings of the USB and GPIO boards (FTDIDevice, GPIODevice...).
  std::function<void(e2App&)> settings = {};
};

struct Outcome {
  bool ok = false;      // written, verified and read back equal
  std::string trace;    // both runs' untimed traces
};

// Busy times of every model short and on a clock that moves with the bus
// traffic, so the polls count the same on any machine.
inline void ShortBusyTimes() {
  SetI2CWriteCycleOverrideUs(300);
  SetSpiWriteCycleOverrideUs(200);
  SetMicrowireBusyOverrideUs(200);
  SetAvrBusyOverrideUs(200);
  SetAt89sBusyOverrideUs(200);
  SetSde2506CycleOverrideUs(200);
  SetIMBusWriteCycleOverrideUs(200);
}

inline Outcome Record(const std::string& folder, const Job& job) {
  Outcome o;
  harness::Setup s;
  s.part = job.part;
  s.interfaceType = job.interfaceType;
  s.tickingClock = true;
  if (job.settings) s.device.clear();
  auto family = [&job](e2App& app) {
    ShortBusyTimes();
    app.SetI2CBusSpeed(3);
    app.SetSPIBusSpeed(3);
    app.SetMicroWireBusSpeed(3);
    app.SetPICBusSpeed(3);
    app.SetSPIResetPulse(1);
    app.SetSPIDelayAfterReset(1);
    app.SetAVRDelayAfterReset(1);
    app.SetAT89DelayAfterReset(1);
    if (job.settings) job.settings(app);
  };
  std::vector<uint8_t> image = harness::RandomBytes(static_cast<size_t>(job.size), static_cast<unsigned>(job.type));
  if (job.wordMask)
    for (size_t i = 1; i < image.size(); i += 2) image[i] &= static_cast<uint8_t>(job.wordMask >> 8);
  // The program's parallel port objects keep the data register of the run
  // before: every recording starts from 0x00, as in a process of its own.
  if (InterfaceTypeToPortKind(job.interfaceType) == kParallelPort) {
    harness::Setup quiet = s;
    quiet.part.clear();
    harness::Run run(folder, quiet);
    run.app->GetCurrentInterface()->ClosePort();
    SharedLpt().WriteData(0, 1);
    SharedLptIO().WriteData(0, 1);
    SharedLpt().Close();
    SharedLptIO().Close();
  }
  bool written = false, read = false;
  for (int pass = 0; pass < 2; ++pass) {
    s.trace = folder + "/trace" + std::to_string(pass) + ".vcd";
    {
      harness::Run run(folder, s, family);
      run.Select(job.type);
      if (run.doc->GetSize() < job.size) return o;
      if (pass == 0) {
        memset(run.Image(), 0xFF, static_cast<size_t>(run.doc->GetSize()));
        memcpy(run.Image(), image.data(), image.size());
        written = run.doc->WriteDevice(job.mem).result.Ok() && run.doc->VerifyDevice(job.mem).Ok();
      } else {
        run.doc->ClearBuffer(kAllMem);
        read = run.doc->ReadDevice(job.mem).result.Ok() && memcmp(run.Image(), image.data(), image.size()) == 0;
      }
    }
    SimBench::Instance().Trace().Close();
    o.trace += Untimed(s.trace);
  }
  o.ok = written && read;
  return o;
}

}  // namespace linetrace
